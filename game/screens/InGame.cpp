#include "InGame.h"

#include <cstdio>
#include <memory>

#include "Draw.h"
#include "NetworkMenus.h"
#include "PlayerNames.h"
#include "Result.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Fixed.h"
#include "engine/core/Locale.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/input/InputTrigger.h"
#include "engine/input/KeyTable.h"
#include "engine/layout/LayoutObjects.h"
#include "engine/render/Font.h"
#include "engine/render/RAL.h"
#include "game/match/FrameStep.h"
#include "game/match/MatchRules.h"
#include "game/match/Players.h"
#include "game/match/Schemes.h"
#include "game/match/SfxManager.h"
#include "game/match/WorldFile.h"
#include "game/net/NetworkGame.h"
#include "game/net/NetworkRound.h"
#include "game/net/NetworkSessionMoves.h"
#include "game/profiles/Profiles.h"
#include "game/view/MatchView.h"
#include "game/view/SpriteDraw.h"

namespace GAME {

namespace {

Orvel::StringDynA g_playerNames[MatchRules::kPlayers];

// The text of a locale key, or the fallback when the language lacks it.
const char* Text(const char* key, const char* fallback) {
    const Orvel::StringDynA& t = Orvel::LocaleManager::Instance().GetByKey(key);
    return t.IsEmpty() ? fallback : t.CStr();
}

}  // namespace

InGame::InGame() : BaseState(StateInGame, "layout_ingame.xml", StateLevelSelect) {
    // The two messages live as long as the screen; each round enters them afresh.
    subStates.Register(std::make_unique<GAME::Draw>());
    subStates.Register(std::make_unique<Result>());
    // The sub-states own the question; the screen keeps a pointer to set its text.
    auto leave = std::make_unique<Question>("ingame_leave_question", "Leave the match? Its scores are lost.", this);
    question = leave.get();
    if (!subStates.Register(std::move(leave))) question = nullptr;
}

InGame::~InGame() {
    // Before the members they refer to (the worlds, the timing): the round
    // first, then its match.
    netRound.reset();
    match.reset();
    view.reset();
}

const char* InGame::PlayerName(int slot) {
    return slot >= 0 && slot < MatchRules::kPlayers ? g_playerNames[slot].CStr() : "";
}

float InGame::NameTagAlpha() const {
    if (phase != PhasePlaying || roundSeconds >= kNameTagSeconds) return 0.0f;
    // Fully there, then gone over the last half second.
    const float left = kNameTagSeconds - roundSeconds;
    return left >= 0.5f ? 1.0f : left / 0.5f;
}

void InGame::NamePlayers(const MatchRules& rules) {
    const NetworkGame& net = NetworkGame::Instance();
    const bool networked = net.IsActive();
    const PlayerNameTexts texts = PlayerNameTexts::FromLocale();
    const char* given[MatchRules::kPlayers];
    for (int i = 0; i < MatchRules::kPlayers; ++i) {
        Orvel::StringDynA& name = g_playerNames[i];
        const int32_t mode = rules.playerModes[i];
        if (networked && mode == static_cast<int32_t>(PlayerMode::Human) && i < NetworkGame::kSlots) {
            NetworkSlotName(net, i, texts, name);
        } else {
            PlayerNameFacts facts;
            facts.mode = mode;
            facts.slot = i;
            if (const Profile* p = slotProfiles[i]) {
                facts.profileName = p->Name().CStr();
                facts.profileIndex = p->Index();
            } else if (mode == static_cast<int32_t>(PlayerMode::Human)) {
                facts.mode = static_cast<int32_t>(PlayerMode::Off);  // nobody steers it: it does not play
            }
            ShownPlayerName(facts, texts, name);
        }
        given[i] = name.CStr();
    }
    if (view) view->SetPlayerNames(given);
}

const Profile* InGame::SlotProfile(int slot) const {
    return slot >= 0 && slot < MatchRules::kPlayers ? slotProfiles[slot] : nullptr;
}

bool InGame::Enter() {
    paused = false;
    getReadyFade = 0.0f;
    pauseBlink = 0.0f;
    ready = false;
    arenaDrawn = false;
    BaseState::Enter();

    font1 = Orvel::Resources::Instance().GetByName<Orvel::Font>("font1");
    font2 = Orvel::Resources::Instance().GetByName<Orvel::Font>("font2");
    if (Orvel::Layout* main = layouts[Orvel::LayoutMain])
        main->SetCallback(Orvel::Layout::Callback::Bind(this, &InGame::DrawArena));

    // The rules as the level selection left them; a human slot takes part
    // only with its profile.
    MatchRules rules;
    NetworkGame& net = NetworkGame::Instance();
    const bool networked = net.IsActive();
    // In a network game the slots say who plays, and the session brings the inputs.
    if (networked)
        NetworkSessionMoves::ReadMatchRules(net, *settings, rules);
    else
        rules.ReadSettings(*settings);
    Profiles& profiles = Profiles::Instance();
    if (profiles.Count() == 0) profiles.Load();
    for (int i = 0; i < MatchRules::kPlayers; ++i) {
        slotProfiles[i] = nullptr;
        inputs[i] = ProfileInput();
        if (networked || rules.playerModes[i] != static_cast<int32_t>(PlayerMode::Human)) continue;
        char key[32];
        std::snprintf(key, sizeof key, "player_%u_profile", static_cast<unsigned>(i));
        Profile* p = settings->Exists(key) ? profiles.FindByName(settings->Get(key).CStr()) : nullptr;
        if (p)
            slotProfiles[i] = p;
        else
            rules.playerModes[i] = static_cast<int32_t>(PlayerMode::Off);
    }

    // The animation sets give the timing the rules wait for (and the pictures).
    Animations& animations = Animations::Instance();
    const bool animationsLoaded = animations.Load(-1);
    AnimTiming::MakeDefaults(timing);
    animations.FillTiming(timing);

    Schemes& schemes = Schemes::Instance();
    // A client plays on the host's list, received in the lobby.
    if (!net.IsClient()) schemes.Build();
    Scheme* scheme = rules.schemeIndex >= 0 ? schemes.Get(static_cast<uint32_t>(rules.schemeIndex)) : nullptr;

    netRound.reset();
    // The match draws from a generator of its own (a network round re-seeds
    // it with the round's seed); the program's generator only picks its start.
    match.reset();
    match = std::make_unique<Match>(Players::Instance(), Orvel::RandomGenerator::Instance().Next(),
                                    SfxManager::Instance(), timing, worlds);
    // A damaged scheme would give a blank arena: the match does not start, and
    // standard error says what --check-data says of the file. (A client plays
    // the host's scheme, which travels whole.)
    Orvel::StringDynA damage;
    schemeProblem.Clear();
    if (scheme && !networked && !scheme->Complete()) {
        scheme->DescribeDamage(damage);
        schemeProblem.Format(Orvel::LocaleManager::Instance().FormatText(
                                 "ingame_scheme_damaged", "suu",
                                 "The scheme %s.SCH is damaged: %u of 11 rows, %u of 10 start positions. Esc: back"),
                             scheme->fileName.CStr(), scheme->RowsRead(), scheme->StartsRead());
    }
    const bool begun = damage.IsEmpty() && match->Begin(rules, scheme);
    if (networked) netRound = std::make_unique<NetworkRound>(net, *match, match->Random());
    recording = begun && !networked && settings->Get(Replay::kRecordSetting).ToInt() != 0;
    if (recording) recorder.BeginMatch(match->Rules(), *scheme);
    // Without a renderer (tests) there is nothing to draw texts with, and nothing is missing.
    const bool fonts = !Orvel::RAL::IsStarted() || (font1 && font2);
    ready = begun && animationsLoaded && fonts;
    if (!ready)
        std::fprintf(stderr, "detonaut: the match cannot start:%s%s%s%s\n",
                     begun              ? ""
                     : damage.IsEmpty() ? " no scheme"
                                        : " ",
                     damage.CStr(), animationsLoaded ? "" : " player animations missing",
                     fonts ? "" : " fonts missing");
    PreparePictures();
    NamePlayers(match->Rules());
    skipping = false;
    AddWatchKeys();
    musicWorld = -1;
    music.Clear();
    resultDismissed = false;
    SetPhase(PhaseStartRound);
    return true;
}

const ShownFigures* InGame::Shown() const { return netRound ? netRound->Step().Shown() : nullptr; }

void InGame::Leave() {
    StopMusic();
    if (recording) {
        // The last local match is kept, whole or as far as it was played.
        recorder.EndMatch();
        Orvel::StringDynA path, error;
        Replay::LastReplayPath(path);
        if (recorder.Complete() && !recorder.Save(path.CStr(), error))
            std::fprintf(stderr, "detonaut: the replay could not be saved: %s\n", error.CStr());
        recording = false;
    }
    if (netRound) {
        // What the host played before it left the match, a client plays too
        // (unheard: it would all sound at once), so that it ends with the
        // host's scores.
        SfxManager& sfx = SfxManager::Instance();
        SfxPlayer* sound = sfx.Player();
        sfx.SetPlayer(nullptr);
        netRound->Leave();
        sfx.SetPlayer(sound);
    }
    netRound.reset();
    match.reset();
    for (Profile*& p : slotProfiles) p = nullptr;
    RemoveWatchKeys();
    skipping = false;
    font1.Reset();
    font2.Reset();
    paused = false;
    BaseState::Leave();
}

void InGame::GoBack() {
    if (subStates.Current() || !question) return;
    // Every match asks first. A local one stands still meanwhile; a network
    // match goes on for the others (and behind the question here): only the
    // host's leave ends it for everybody, a client leaves it alone.
    const NetworkGame& net = NetworkGame::Instance();
    if (!netRound)
        question->SetText(nullptr);
    else if (net.IsHost())
        question->SetText(Text("ingame_leave_question_host", "End the match for everybody?"));
    else
        question->SetText(Text("ingame_leave_question_client", "Leave the network game? The others play on."));
    subStates.RequestSwitch(Question::kStateId);
}

void InGame::Answered(bool yes) {
    if (!yes) return;
    NetworkGame& net = NetworkGame::Instance();
    if (netRound && net.IsClient()) {
        // The host and the others play on without this machine.
        net.Leave();
        manager->SwitchState(StateJoinNetGame);
        return;
    }
    // The host's clients follow it to the level selection and are told why.
    BaseState::GoBack();
}

bool InGame::Asking() const {
    const Orvel::GameState* box = subStates.Current();
    return box && box->Id() == Question::kStateId;
}

void InGame::PreparePictures() {
    if (!Orvel::RAL::IsStarted()) return;
    if (!view) view = std::make_unique<MatchView>();
    if (viewPrepared) return;
    viewPrepared = true;
    // Pictures are loaded once per program run; missing ones leave holes in
    // the picture but never stop the match.
    if (!view->LoadArenaPictures()) std::fprintf(stderr, "detonaut: some extra or special pictures are missing\n");
    if (!view->PrepareAnimations()) std::fprintf(stderr, "detonaut: some animation sets could not be loaded\n");
    manager->ResetTimers();
}

bool InGame::StartRound() {
    if (!ready || !match->StartRound()) return false;
    if (recording) recorder.RoundStarted(*match);
    RoundStarted();
    return true;
}

void InGame::RoundStarted() {
    const int32_t world = worlds.Last();
    if (world != musicWorld) {
        musicWorld = world;
        WorldFile file;
        music.Set(file.Load(world) ? file.music.CStr() : "");
    }
    if (view && world != view->WorldIndex()) {
        if (!view->LoadWorld(world))
            std::fprintf(stderr, "detonaut: the pictures of world %d are incomplete\n", static_cast<int>(world));
        // The load's time must not reach the game.
        manager->ResetTimers();
    }
    roundSeconds = 0.0f;
    skipping = false;
    SetPhase(PhasePlaying);
}

void InGame::CloseRoundMessage() {
    const Orvel::GameState* shown = subStates.Current();
    if (shown && (shown->Id() == StateDraw || shown->Id() == StateResult)) subStates.RequestSwitch(-2);
}

void InGame::SetPhase(RoundPhase p) {
    phase = p;
    if (p == PhaseDraw || p == PhaseResult) {
        resultDismissed = false;
        subStates.RequestSwitch(p == PhaseDraw ? StateDraw : StateResult);
    }
    StopMusic();
    if (p == PhasePlaying && !music.IsEmpty()) PlayMusic(music.CStr());
    if (p == PhaseDraw || p == PhaseResult) PlayMusic("draw");
}

void InGame::ShowRoundMessage() {
    // The request of SetPhase is dropped while the level is still busy (the
    // last round's box fading out, a question on its way): the round's own
    // message comes up as soon as the level is free.
    if (resultDismissed || subStates.IsSwitchPending()) return;
    const uint32_t wanted = phase == PhaseDraw ? StateDraw : StateResult;
    const Orvel::GameState* shown = subStates.Current();
    if (!shown || shown->Id() != wanted) subStates.RequestSwitch(static_cast<int>(wanted));
}

void InGame::ReadInputs() {
    for (int i = 0; i < MatchRules::kPlayers; ++i) {
        Profile* p = slotProfiles[i];
        if (!p) {
            inputs[i] = ProfileInput();
            continue;
        }
        // Two slots steered by one profile share its reading of the frame.
        int first = i;
        for (int j = 0; j < i; ++j)
            if (slotProfiles[j] == p) {
                first = j;
                break;
            }
        inputs[i] = first == i ? p->ReadInput() : inputs[first];
    }
}

void InGame::SetPaused(bool on) {
    if (netRound || paused == on) return;
    paused = on;
    pauseBlink = 1.0f;
}

bool InGame::OnlyComputersLeft() const {
    if (netRound || !match || phase != PhasePlaying) return false;
    const Players& roster = match->Roster();
    for (int i = 0; i < MatchRules::kPlayers; ++i)
        if (slotProfiles[i] && roster[i].IsActive() && !roster[i].IsDead()) return false;
    return true;
}

void InGame::AddWatchKeys() {
    Orvel::Input* input = Orvel::Input::Main();
    if (!input) return;
    auto add = [input](int id, uint32_t key) {
        auto t = std::make_unique<Orvel::InputTrigger>(id, "", "fast forward", 0);
        t->binding.SetKey(key);
        return input->AddTrigger(std::move(t));
    };
    if (!fastKey) fastKey = add(kFastTrigger, Orvel::Dik::F);
    if (!fastTabKey) fastTabKey = add(kFastTabTrigger, Orvel::Dik::Tab);
}

void InGame::RemoveWatchKeys() {
    Orvel::Input* input = Orvel::Input::Main();
    for (Orvel::InputTrigger** t : {&fastKey, &fastTabKey}) {
        if (*t && input) input->RemoveTrigger(*t);
        *t = nullptr;
    }
}

void InGame::PlayLocalFrames(Orvel::Fixed step) {
    ReadInputs();
    const bool watching = OnlyComputersLeft();
    if (!watching) {
        skipping = false;
    } else {
        // Return or a person's fire button skips to the round's end (and back to watching).
        bool press = manager->FrameNavCode() == Orvel::NavCode::Confirm;
        for (int i = 0; i < MatchRules::kPlayers; ++i)
            press = press || (slotProfiles[i] && (inputs[i].bits & InputPrimary));
        if (press) skipping = !skipping;
    }
    const bool fast = (fastKey && fastKey->IsHeld()) || (fastTabKey && fastTabKey->IsHeld());
    const int frames = skipping ? kSkipFramesPerUpdate : watching && fast ? kFastForward : 1;
    // A skipped stretch is not heard: its sounds would all come at once. The
    // sound slots still take their turns, so the match stays the same.
    SfxManager& sfx = SfxManager::Instance();
    SfxPlayer* sound = sfx.Player();
    if (skipping) sfx.SetPlayer(nullptr);
    for (int n = 0; n < frames && match->Phase() == MatchPhase::Playing; ++n) {
        match->Frame(step, inputs);
        if (recording) recorder.Frame(step, inputs, *match);
        roundSeconds += step.ToFloat();
    }
    sfx.SetPlayer(sound);
    if (match->Phase() != MatchPhase::Playing) skipping = false;
}

void InGame::Update() {
    getReadyFade = 0.0f;
    NetworkGame& net = NetworkGame::Instance();
    BaseState::Update();
    if (manager->FrameNavCode() == Orvel::NavCode::Pause) {
        if (netRound) {
            // The host decides; a client asks it.
            net.TogglePause();
        } else {
            paused = !paused;
        }
        pauseBlink = 1.0f;
    }
    if (netRound && paused != net.Paused()) {
        paused = net.Paused();
        pauseBlink = 1.0f;
    }
    if (paused) pauseBlink -= dt;
    if (netRound)
        UpdateNetwork();
    else if (match)
        UpdateLocal();
    if (Orvel::Layout* main = layouts[Orvel::LayoutMain]) {
        char value[32];
        std::snprintf(value, sizeof value, "%.4f", static_cast<double>(getReadyFade * kGetReadyDim));
        main->SetVariableText("getready", value);
    }
}

void InGame::UpdateLocal() {
    Playfield* arena = match->Arena();
    if (paused || Asking()) {
        // Nothing moves, and the get-ready fade stays where it was.
        if (arena) getReadyFade = arena->GetReadyFade();
        return;
    }
    switch (phase) {
        case PhaseStartRound:
            StartRound();  // tried again next frame when it fails
            break;
        case PhasePlaying: {
            const Orvel::Fixed step = FrameStep();
            if (step != Orvel::Fixed()) {
                PlayLocalFrames(step);
                if (match->Arena()) getReadyFade = match->Arena()->GetReadyFade();
            }
            if (match->Phase() == MatchPhase::RoundWon)
                SetPhase(PhaseResult);
            else if (match->Phase() == MatchPhase::RoundDraw)
                SetPhase(PhaseDraw);
            break;
        }
        case PhaseDraw:
        case PhaseResult:
            ShowRoundMessage();
            if (!resultDismissed) break;
            match->DismissResult();
            if (match->Phase() == MatchPhase::StartRound)
                SetPhase(PhaseStartRound);  // the next round starts next frame
            else if (match->Phase() == MatchPhase::Over)
                manager->SwitchState(StateVictory);
            break;
    }
}

void InGame::UpdateNetwork() {
    // Without its pictures or fonts the match cannot be shown: no round starts.
    if (!ready) return;
    NetworkGame& net = NetworkGame::Instance();
    // A network match does not stand still for one machine's question; the
    // host's result closes when its box does.
    const Orvel::Fixed step = FrameStep();
    switch (netRound->Frame(step, resultDismissed)) {
        case NetworkRound::Event::RoundStarted:
            if (net.IsClient()) CloseRoundMessage();
            RoundStarted();
            break;
        case NetworkRound::Event::RoundEnded:
            SetPhase(match->Phase() == MatchPhase::RoundWon ? PhaseResult : PhaseDraw);
            break;
        case NetworkRound::Event::ResultClosed: SetPhase(PhaseStartRound); break;
        case NetworkRound::Event::MatchOver:
        case NetworkRound::Event::None: break;
    }
    if (phase == PhasePlaying && !paused) roundSeconds += step.ToFloat();
    if (phase == PhaseDraw || phase == PhaseResult) ShowRoundMessage();
    // The host leads everybody on to the victory screen; a client follows its switch.
    if (netRound->Over() && net.IsHost() && !manager->IsSwitchPending()) manager->SwitchState(StateVictory);
    if ((paused || phase == PhasePlaying) && match->Arena()) getReadyFade = match->Arena()->GetReadyFade();
}

void InGame::DrawArena(Orvel::Layout_Object* placed, const Orvel::StringDynA& text) {
    if (!text.Equals("arena") || !match || !view || view->WorldIndex() < 0) return;
    const Playfield* field = match->Arena();
    if (!field) return;
    const Players& players = match->Roster();
    // Drawn in the layout's own view, at the placed item's position; the
    // layout's transform is put back afterwards.
    float x = 0.0f, y = 0.0f;
    if (const Orvel::Layout_AnimationItem* p = dynamic_cast<const Orvel::Layout_AnimationItem*>(placed)) {
        x = p->current.worldPosition[0];
        y = p->current.worldPosition[1];
    }
    Orvel::RAL::FlushBatch();
    const int mode = Orvel::RAL::CurrentMatrixMode();
    Orvel::RAL::SetMatrixMode(Orvel::RAL::MatrixModelView);
    const Orvel::Matrix4 saved = Orvel::RAL::CurrentMatrix(Orvel::RAL::MatrixModelView);
    Orvel::RAL::Translate(x, y);
    // The world's background is opaque and covers the whole view: drawn
    // without blending, the largest picture of the frame costs least.
    BeginSprites();
    Orvel::RAL::Disable(Orvel::CapBlend);
    view->DrawBackground();
    EndSprites();
    // A round played ahead of the host's frames draws its figures as the
    // step says (glides, and nothing final before the host confirmed it).
    view->SetShownFigures(netRound ? netRound->Step().Shown() : nullptr);
    BeginSprites();
    Orvel::RAL::Translate(MatchView::kShiftX, MatchView::kShiftY);
    view->DrawBlocks(*field);
    view->DrawSpecials(*field);
    view->DrawShadows(*field, players);
    view->DrawObjects(*field, players);
    view->DrawExtras(*field);
    view->DrawPlayers(players);
    EndSprites();
    view->DrawNameTags(players, NameTagAlpha());
    Orvel::RAL::LoadMatrix(saved);
    Orvel::RAL::Translate(x, y);
    view->DrawScores(players);
    // "PAUSE" and "GET READY" take the clock's place while they show.
    const bool message = paused || getReadyFade > 0.0f;
    if (!message) view->DrawClock(*field);
    Orvel::RAL::FlushBatch();
    Orvel::RAL::LoadMatrix(saved);
    Orvel::RAL::SetMatrixMode(mode);
    arenaDrawn = true;
}

void InGame::DrawAfterMain() {
    Orvel::Font* font = font1.Get();
    if (!font) return;
    float colour[4] = {kTextColour[0], kTextColour[1], kTextColour[2], kTextColour[3]};
    // At the font's own size: font1 is already the clock's small face here,
    // and a third of it (some 6 pixels) could not be read.
    if (ToiletMode()) MatchView::DrawTextAt(font, Text("ingame_toilet", "Toilet mode"), kToiletX, kToiletY, colour);
    if (!ready) {
        // Nothing to play: say why, and how to leave.
        const char* why =
            !schemeProblem.IsEmpty()
                ? schemeProblem.CStr()
                : Text("ingame_no_arena", "The arena or the player pictures could not be loaded. Esc: back");
        const float w = font->MeasureWidth(why);
        MatchView::DrawTextAt(font, why, 320.0f - w * 0.5f, 240.0f, colour);
        return;
    }
    if (!match || !match->Arena()) return;
    if (netRound && NetworkGame::Instance().DesyncFrame() >= 0) {
        // The peers no longer play the same match: say so for as long as it lasts.
        if (Orvel::Font* small = font2.Get()) {
            char line[160];
            std::snprintf(line, sizeof line,
                          Orvel::LocaleManager::Instance().FormatText("net_desync", "u",
                                                                      "Out of sync with the host from frame %u"),
                          static_cast<unsigned>(NetworkGame::Instance().DesyncFrame()));
            MatchView::DrawOutlinedTextAt(small, line, 320.0f - small->MeasureWidth(line) * 0.5f, kPauseHintY - 20.0f,
                                          colour);
        }
    }
    if (paused) {
        if (pauseBlink < 0.5f) MatchView::DrawInClockBox(font, Text("ingame_pause", "PAUSE"), colour);
        // The word blinks once a second.
        if (pauseBlink < 0.0f) pauseBlink = 1.0f;
        // How to go on, or leave, along the bottom wall.
        if (Orvel::Font* small = font2.Get()) {
            // P goes on too, unless a profile plays with it.
            const Orvel::Input* input = Orvel::Input::Main();
            const char* hint = input && input->BindsKey(Orvel::Dik::P)
                                   ? Text("ingame_pause_hint", "Pause: go on   Esc: leave the match")
                                   : Text("ingame_pause_hint_p", "Pause or P: go on   Esc: leave the match");
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            MatchView::DrawOutlinedTextAt(small, hint, 320.0f - small->MeasureWidth(hint) * 0.5f, kPauseHintY, white);
            DrawScoreLegend(small, kPauseHintY - 16.0f, 1.0f);
        }
    } else {
        if (getReadyFade > 0.0f) {
            colour[3] = getReadyFade;
            MatchView::DrawInClockBox(font, Text("ingame_get_ready", "GET READY"), colour);
        }
        if (Orvel::Font* small = font2.Get()) {
            float y = kPauseHintY;
            if (OnlyComputersLeft()) {
                // Only computers are left: say how to get on faster.
                const char* hint =
                    skipping ? Text("ingame_skipping", "Skipping to the end of the round...")
                             : Text("ingame_watch_hint", "Enter or fire: skip to the round's end   F held: 4x speed");
                const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                MatchView::DrawOutlinedTextAt(small, hint, 320.0f - small->MeasureWidth(hint) * 0.5f, y, white);
                y -= 16.0f;
            }
            // What the letters of the top bar stand for, while the names are shown.
            DrawScoreLegend(small, y, NameTagAlpha());
        }
    }
}

void InGame::DrawScoreLegend(Orvel::Font* small, float y, float alpha) {
    if (alpha <= 0.0f) return;
    const char* legend = Text("ingame_score_legend", "S = score (rounds won)   K = kills");
    const float white[4] = {1.0f, 1.0f, 1.0f, alpha};
    MatchView::DrawOutlinedTextAt(small, legend, 320.0f - small->MeasureWidth(legend) * 0.5f, y, white);
}

}  // namespace GAME
