#include "Setup.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Locale.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "game/legacy/AniFile.h"
#include "game/legacy/Animations.h"
#include "game/legacy/DataCheck.h"
#include "game/legacy/SpriteFolder.h"
#include "game/match/MatchTypes.h"

namespace GAME {

namespace {

Orvel::StringDynA g_lastError;

// A text of the player's language, or the English one when the key is missing.
const char* Text(const char* key, const char* english) {
    const char* t = Orvel::LocaleManager::Instance().GetByKey(key).CStr();
    return *t ? t : english;
}

const char* Format(const char* key, const char* conversions, const char* english) {
    return Orvel::LocaleManager::Instance().FormatText(key, conversions, english);
}

float g_frameBudget = 0.0f;

}  // namespace

const Orvel::StringDynA& LastErrorMessage() { return g_lastError; }
void SetLastErrorMessage(const char* text) { g_lastError.Set(text ? text : ""); }

void Setup::SetFrameBudget(float seconds) { g_frameBudget = seconds > 0.0f ? seconds : 0.0f; }
float Setup::FrameBudget() { return g_frameBudget; }

Setup::Setup()
    : BaseState(StateSetup, "layout_setup.xml", -1),
      // Copies: the path builder reuses one buffer for every result.
      conversion(Orvel::StringDynA(Orvel::PathBuilder::Instance().BuildData("ANI/")).CStr(),
                 Orvel::StringDynA(Orvel::PathBuilder::Instance().Build("sprites/", Orvel::RootResources)).CStr()) {
    settings->Register(AcceptedTotals::kSettingName, "", true);
    AniFile::outputFolder = conversion.SpriteFolderPath();

    const bool created = conversion.CreateFolder();
    if (created && conversion.Marked()) return;
    // The conversion writes into the sprite folder. There is no elevated
    // restart on this system: the error screen says plainly what is wrong
    // (the first frame leads there), and nothing in the folder is touched.
    if (!created || !conversion.Writable()) {
        Orvel::StringDynA& message = folderProblem;
        Orvel::StringDynA blocker;
        if (created)
            message.Format(Format("error_folder_write", "s",
                                  "Detonaut cannot write into the folder %s, where it keeps the pictures converted "
                                  "from the DATA folder. Give your user write access to it (or start the game with "
                                  "--res pointing at a folder you may write to) and start again."),
                           conversion.SpriteFolderPath().CStr());
        else if (Orvel::FileInTheWay(conversion.SpriteFolderPath().CStr(), blocker))
            message.Format(Format("error_folder_blocked", "ss",
                                  "Detonaut cannot create the folder %s, where it keeps the pictures converted from "
                                  "the DATA folder: %s is a file, not a folder. Move or rename that file (or start "
                                  "the game with --res pointing at another folder) and start again."),
                           conversion.SpriteFolderPath().CStr(), blocker.CStr());
        else
            message.Format(Format("error_folder_create", "s",
                                  "Detonaut cannot create the folder %s, where it keeps the pictures converted from "
                                  "the DATA folder. Give your user write access to it (or start the game with --res "
                                  "pointing at a folder you may write to) and start again."),
                           conversion.SpriteFolderPath().CStr());
        return;
    }
    // Without the marker the last conversion did not finish or was not
    // accepted: start again from an empty folder (sub-folders stay).
    conversion.EmptyFolder();
}

Setup::~Setup() = default;

void Setup::ShowProgress(const char* phase, uint32_t percent) {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    SetLayoutText(main, kPhaseVariable, phase);
    text.Format(Format("setup_percent", "d", "%d %%"), static_cast<int>(percent));
    SetLayoutText(main, kPercentVariable, text.CStr());
}

void Setup::Fail(const char* message) {
    std::fprintf(stderr, "detonaut: %s\n", message);
    SetLastErrorMessage(message);
    step = 5;
}

void Setup::Update() {
    BaseState::Update();
    switch (step) {
        case 0:
            if (LayoutFinished(Orvel::LayoutEnter) != 0) step = 1;
            break;
        case 1: {
            if (!folderProblem.IsEmpty()) {
                Fail(folderProblem.CStr());
                break;
            }
            precached = 0;
            totalKnown = false;
            conversion.List();
            const int problem =
                conversion.FileCount() < kMinContainers ? Orvel::FolderError(conversion.AniFolderPath().CStr()) : 0;
            if (problem != 0 && problem != ENOENT) {
                // A folder that is there but cannot be read says so, rather
                // than that it holds no sprite containers.
                Orvel::StringDynA message;
                message.Format(Format("error_data_unreadable", "ss",
                                      "The DATA folder cannot be read: %s (%s). Check the folder and its "
                                      "permissions, or name another one with --data DIR."),
                               conversion.AniFolderPath().CStr(), std::strerror(problem));
                Fail(message.CStr());
            } else if (conversion.FileCount() < kMinContainers) {
                Orvel::StringDynA message;
                message.Format(Format("error_data_missing", "suu",
                                      "The DATA folder is missing or incomplete: %s holds %u sprite containers, at "
                                      "least %u are needed. Put the DATA folder beside the game (or name it with "
                                      "--data DIR); make_free_data writes a free one."),
                               conversion.AniFolderPath().CStr(), conversion.FileCount(), kMinContainers);
                Fail(message.CStr());
            } else {
                step = 2;
            }
            break;
        }
        case 2:
        case 3: {
            // A later start only reads what the first one converted: many
            // items fit in one frame, and the intro comes sooner.
            const auto start = std::chrono::steady_clock::now();
            do {
                if (step == 2)
                    ConvertStep();
                else
                    PrecacheStep();
            } while ((step == 2 || step == 3) && g_frameBudget > 0.0f &&
                     std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count() < g_frameBudget);
            break;
        }
        case 4: manager->SwitchState(StateIntro); break;
        case 5: manager->SwitchState(StateError); break;
        default: manager->SaveAndQuit(false); break;
    }
}

void Setup::ConvertStep() {
    const uint32_t count = conversion.FileCount();
    const Orvel::StringDynA next(conversion.NextName() ? conversion.NextName() : "");
    bool accepted = true;
    if (conversion.ConvertNext(&accepted)) {
        // The first container that does not read is named if the set is refused.
        if (!accepted && firstUnreadable.IsEmpty()) firstUnreadable = next;
        ShowProgress(Text("setup_decrunching", "Decrunching animations..."), conversion.Converted() * 100u / count);
        return;
    }
    ShowProgress(Text("setup_decrunching", "Decrunching animations..."), 100);
    if (!totalKnown) {
        total = conversion.Total(Orvel::PathBuilder::Instance().BuildData("SOUND/").CStr());
        totalKnown = true;
        // New pictures may have arrived; names are looked up afresh.
        SpriteFolder::Instance().Refresh();
    }
    if (!AcceptedTotals::IsAccepted(total)) {
        Orvel::StringDynA message;
        if (conversion.Readable() < count) {
            // A damaged set: its total would accept the damage, so the file is named instead.
            message.Format(Format("error_data_damaged", "suu", kDamagedFormat), firstUnreadable.CStr(),
                           count - conversion.Readable(), count);
        } else {
            AcceptedTotals::UnknownTotalMessage(
                total, message, Format("error_data_unknown", "uss", AcceptedTotals::kUnknownTotalFormat));
        }
        Fail(message.CStr());
        return;
    }
    // When the marker cannot be written this step runs again next frame; one
    // that exists already will do.
    if (conversion.WriteMarker()) {
        contextLost = false;
        step = 3;
    }
}

void Setup::PrecacheStep() {
    if (precached >= static_cast<uint32_t>(Animations::kCount)) {
        step = 4;
        return;
    }
    Animations::Instance().Load(static_cast<int>(precached));
    ShowProgress(Text("setup_precaching", "Pre-caching animations..."), precached * 100u / Animations::kCount);
    ++precached;
}

bool Setup::Enter() {
    if (step == 4) {
        step = 0;
        precached = 0;
        totalKnown = false;
        firstUnreadable.Clear();
    }
    return BaseState::Enter();
}

void Setup::Leave() {
    if (step == 4 && contextLost) Animations::Reset();
    BaseState::Leave();
}

}  // namespace GAME
