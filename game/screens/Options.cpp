#include "Options.h"

#include "engine/app/GameHost.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/Settings.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkGame.h"

namespace GAME {

const char* const Options::kLanguages[kLanguageCount] = {"en", "de"};

namespace {

// Whole percent, rounded. A volume from the settings file may be anything:
// beyond +-10 the result is held there (the steps are limited to 0..100
// afterwards anyway), and not a number counts as silence.
int Percent(float volume) {
    if (volume != volume) volume = 0.0f;
    if (volume < -10.0f) volume = -10.0f;
    if (volume > 10.0f) volume = 10.0f;
    return static_cast<int>(volume * 100.0f + 0.5f);
}

}  // namespace

Options::Options() : MenuBase(StateOptions, "layout_options.xml", StateMenu) {
    settings->Register("stretch", "0", true);
    // Empty: the built-in address of the game-server list.
    settings->Register("gameserver", "", true);
    // "Open the port on my router": on unless the player forwards it by hand.
    settings->Register(NetworkGame::kPortMappingSetting, "1", true);
    settings->Register(NetworkGame::kRelaySetting, "auto", true);
    flags |= Orvel::StateKeepMedia;
}

void Options::TrimAddress(Orvel::StringDynA& address) {
    uint32_t begin = 0, end = address.Length();
    while (begin < end && static_cast<unsigned char>(address[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(address[end - 1]) <= 32) --end;
    if (begin == 0 && end == address.Length()) return;
    const Orvel::StringDynA whole(address);
    address.Set(whole.CStr() + begin, static_cast<int>(end - begin));
}

void Options::WrapSelection(int& s) {
    // Moving away from the address ends its editing.
    StopEditing();
    if (s < 0) s = ItemCount - 1;
    if (s >= ItemCount) s = 0;
}

void Options::WritePercent(const char* variable, float volume) {
    // "%d%%" in English; other languages may set the sign apart.
    text.Format(Orvel::LocaleManager::Instance().FormatText("options_percent", "d", "%d%%"), Percent(volume));
    SetLayoutText(layouts[Orvel::LayoutMain], variable, text.CStr());
}

void Options::WriteYesNo(const char* variable, bool on) {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    SetLayoutText(main, variable, on ? "yes" : "no");
    // The words the player reads, in the current language.
    text.Format("%s_text", variable);
    SetLayoutText(main, text.CStr(), Orvel::LocaleManager::Instance().Translate(on ? "%options_yes" : "%options_no"));
}

void Options::Refresh() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    if (!main) return;
    WritePercent("music", settings->MusicVolume());
    WritePercent("sound", settings->SoundVolume());
    WriteYesNo("fullscreen", settings->Get("fullscreen").ToBool());
    WriteYesNo("stretch", settings->Get("stretch").ToBool());
    WriteYesNo("open_port", OpenPortOn());
    SetLayoutText(main, "language", Orvel::LocaleManager::Instance().Translate("%options_language_name"));
    SetLayoutNumber(main, "not_kept", settings->CanKeepChanges() ? 0 : 1);
    // The address follows the typing frame by frame while it is edited.
    if (!TextFieldLive()) {
        SetLayoutText(main, "gameserver", settings->Get("gameserver").CStr());
    } else {
        Orvel::StringDynA address(main->GetVariable("gameserver"));
        TrimAddress(address);
        settings->Set("gameserver", address.CStr());
    }
}

bool Options::ChangeVolume(const char* setting, int step) {
    int p = Percent(settings->Get(setting).ToFloat()) + step * kVolumeStep;
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    settings->SetFloat(setting, static_cast<float>(p) * 0.01f);
    return true;
}

bool Options::ChangeLanguage(int step) {
    const Orvel::StringDynA& now = settings->Get("language");
    int i = 0;
    for (uint32_t k = 0; k < kLanguageCount; ++k)
        if (now.Equals(kLanguages[k])) i = static_cast<int>(k);
    const int n = static_cast<int>(kLanguageCount);
    i = ((i + step) % n + n) % n;
    // The manager loads the language; every layout shows it from the next frame.
    settings->Set("language", kLanguages[i]);
    return true;
}

void Options::ToggleFullscreen() {
    // The same as F11: the opposite of what the window is now.
    const Orvel::GameHost* host = manager->Host();
    const bool now = host ? host->IsFullscreen() : settings->Get("fullscreen").ToBool();
    settings->SetBool("fullscreen", !now);
}

void Options::ToggleStretch() {
    settings->SetInt("stretch", settings->Get("stretch").ToBool() ? 0 : 1);
    MatchAspectToStretch();
}

bool Options::OpenPortOn() const {
    const Orvel::StringDynA& value = settings->Get(NetworkGame::kPortMappingSetting);
    return value.IsEmpty() || value.ToBool();
}

void Options::ToggleOpenPort() { settings->SetInt(NetworkGame::kPortMappingSetting, OpenPortOn() ? 0 : 1); }

bool Options::ChangeValue(int item, int step) {
    switch (item) {
        case ItemMusic: return ChangeVolume("music", step);
        case ItemSound: return ChangeVolume("sound", step);
        case ItemFullscreen: ToggleFullscreen(); return true;
        case ItemStretch: ToggleStretch(); return true;
        // Nothing to change: only the sound says the key was heard.
        case ItemGameServer: return true;
        case ItemLanguage: return ChangeLanguage(step);
        case ItemOpenPort: ToggleOpenPort(); return true;
        default: return false;
    }
}

bool Options::Activate(int& s) {
    switch (s) {
        case ItemControls: manager->SwitchState(StateControls); return true;
        case ItemFullscreen:
        case ItemStretch:
        case ItemOpenPort: return ChangeValue(s, 1);
        case ItemGameServer: StartEditing(kEditGameServer); return true;
        case ItemLanguage: return ChangeLanguage(1);
        case ItemBack: manager->SwitchState(StateMenu); return true;
        default: return false;
    }
}

}  // namespace GAME
