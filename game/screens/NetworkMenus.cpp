/*
 * The network menus: the host and join forms, the lobby and the colour selection, all working on
 * the one NetworkGame session and on the settings store. The forms copy the settings into layout
 * variables on entering, and read the typed text back into the settings whenever the selection
 * moves, the screen is left or a game is opened. OpenGame then opens the session with those values
 * and, once it is active, switches to the lobby. The join form also asks for the list of open
 * games again and again, and lets Left and Right put a listed name into the game field. From the
 * lobby the host moves on to the colour selection, and from there to the level selection once the
 * slots are ready.
 */
#include "NetworkMenus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PlayerNames.h"
#include "ScreenNetworkListener.h"
#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/Settings.h"
#include "engine/core/Utf8.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkGame.h"
#include "game/net/NetworkReach.h"
#include "game/profiles/Profile.h"
#include "game/profiles/Profiles.h"

namespace GAME {

namespace {

// The player's language, or the English text when the language lacks the key.
const char* Text(const char* key, const char* fallback) {
    // Returns the fallback whenever the locale's entry for the key is empty.
    const Orvel::StringDynA& t = Orvel::LocaleManager::Instance().GetByKey(key);
    return t.IsEmpty() ? fallback : t.CStr();
}

// The status message of the session in the player's language ("" for none).
const char* StatusMessage(int32_t status) {
    // Indexed by status; entry 0 is never read, because status 0 is returned before the lookup.
    static const char* const kKeys[] = {"", "net_status_problem", "net_status_parameters", "net_status_no_web",
                                        "net_status_not_ready"};
    const char* english = NetworkGame::StatusText(status);
    // An empty English text means there is no message, and only statuses 1 to 4 have a key. For
    // example, status 2 looks up "net_status_parameters" and falls back to the English text.
    if (!*english || status < 1 || status > 4) return english;
    return Text(kKeys[status], english);
}

}  // namespace

// Each name is both the settings key and the layout variable of its field. Activate indexes this
// by item for the four typed fields, so those items' numbers must match their places here.
const char* const MenuNetworkGame::kFields[kFieldCount] = {"network_nick", "network_game", "network_pass",
                                                           "network_port", "network_timer"};

MenuNetworkGame::MenuNetworkGame(uint32_t i, const char* mainFile, bool isHost)
    : MenuBase(i, mainFile, StateMenu), host(isHost) {
    settings->Register("network_nick", "", true);
    settings->Register("network_game", "", true);
    // Typed for each session and never written to the settings file.
    settings->Register("network_pass", "", false);
    settings->Register("network_port", "", true);
    // The countdown in seconds; "0" or any value that is not above zero shows as "Off".
    settings->Register("network_timer", "0", true);
    // CanSwitchTo sets or clears this flag again for each target, so this value only holds until
    // the first switch.
    flags |= Orvel::StateKeepMedia;
}

bool MenuNetworkGame::Enter() {
    messageTimer = 0.0f;
    waitingForList = false;
    MenuBase::Enter();
    // Any game in progress ends here.
    NetworkGame::Instance().Reset();
    // Done before the fields are copied into the layout, so the layout never shows a port the
    // session cannot use.
    ValidatePort();
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    for (const char* field : kFields) SetLayoutText(main, field, settings->Get(field).CStr());
    // Written after the password text is in the layout, so the number of stars matches it.
    WritePasswordMask();
    SetLayoutText(main, "msg", "");
    SetLayoutNumber(main, "msgalpha", 0);
    // Why the last game ended, when it ended by itself.
    if (ScreenNetworkListener::Instance().TakeNotice(scratch)) ShowMessage(scratch.CStr());
    // Also ends any editing and stores the fields, which now equal the settings. For the join form
    // it moves a remembered selection off an item that form skips.
    WrapSelection(selection);
    return true;
}

void MenuNetworkGame::Leave() {
    // Editing ends first, so the text that StoreFields reads back is complete.
    StopEditing();
    StoreFields();
    MenuBase::Leave();
}

void MenuNetworkGame::ValidatePort() {
    const char* text = settings->Get("network_port").CStr();
    char* end = nullptr;
    // The setting is kept when at least one digit was read and the number is 1..65535; trailing
    // characters are tolerated. "" and "70000" become the default port, while "8080x" stays as
    // typed and opens on 8080.
    const long port = std::strtol(text, &end, 10);
    if (end != text && port > 0 && port < 65536) return;
    settings->SetInt("network_port", NetworkGame::kDefaultPort);
    SetLayoutText(layouts[Orvel::LayoutMain], "network_port", settings->Get("network_port").CStr());
}

void MenuNetworkGame::StoreFields() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    if (!main) return;
    for (const char* field : kFields) {
        // The layout's variable is the one that holds what was typed; the settings only get it
        // here.
        scratch.Set(main->GetVariable(field).CStr());
        // A typed text is held to a sensible length (the layout's limit, in
        // characters, may be longer), cut at a whole character.
        const int limit = std::strcmp(field, "network_game") == 0 ? kMaxGameFieldLength : kMaxFieldLength;
        // Cut to at most limit characters, ending on a whole UTF-8 character, before it reaches
        // the settings.
        scratch.SetLength(Orvel::Utf8BytesWithin(scratch.CStr(), scratch.Length(), limit));
        settings->Set(field, scratch.CStr());
    }
    ValidatePort();
}

void MenuNetworkGame::WritePasswordMask() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    if (!main) return;
    const uint32_t n = main->GetVariable("network_pass").Length();
    char stars[kMaxFieldLength + 1];
    uint32_t k = 0;
    // One star for each unit of the password's Length, at most kMaxFieldLength of them; the extra
    // byte of the buffer holds the terminator.
    for (; k < n && k < static_cast<uint32_t>(kMaxFieldLength); ++k) stars[k] = '*';
    stars[k] = 0;
    SetLayoutText(main, "network_pass_mask", stars);
}

void MenuNetworkGame::ShowMessage(const char* text) {
    // Update lowers this by the frame time and writes it into "msgalpha" each frame, so each new
    // message restarts from kMessageSeconds.
    messageTimer = kMessageSeconds;
    SetLayoutText(layouts[Orvel::LayoutMain], "msg", text);
}

void MenuNetworkGame::Update() {
    // The base update runs first, because its Confirm may call OpenGame and set waitingForList for
    // the polling below.
    MenuBase::Update();
    if (waitingForList) {
        NetworkGame& net = NetworkGame::Instance();
        net.PollListing();
        // The message is set again on every frame, so its timer stays at kMessageSeconds while the
        // list is awaited.
        if (net.IsOpening()) {
            // Shown at full strength for as long as the list takes.
            ShowMessage(Text("net_connecting", "connecting\xE2\x80\xA6"));
        } else {
            waitingForList = false;
            // The session is active: the message is cleared and the lobby follows, unless another
            // switch is already under way.
            if (net.IsActive()) {
                ShowMessage("");
                if (!manager->IsSwitchPending()) manager->SwitchState(StateNetLobby);
            } else {
                ShowMessage(StatusMessage(net.Status()));
            }
        }
    }
    if (host) {
        // The countdown in seconds, or "Off".
        const long timer = std::strtol(settings->Get("network_timer").CStr(), nullptr, 10);
        if (timer > 0)
            scratch.Format(Orvel::LocaleManager::Instance().FormatText("net_timer_seconds", "d", "%d s"),
                           static_cast<int>(timer));
        else
            scratch.Set(Text("net_timer_off", "Off"));
        SetLayoutText(layouts[Orvel::LayoutMain], "network_timer_text", scratch.CStr());
    }
    // The layout gets the edited item's display index, or -1 while nothing is being typed.
    SetLayoutNumber(layouts[Orvel::LayoutMain], "editfield", IsEditing() ? DisplayIndex(selection) : -1);
    // Rewritten every frame, because the password changes as it is typed.
    WritePasswordMask();
    if (ScreenNetworkListener::Instance().TakeNotice(scratch)) ShowMessage(scratch.CStr());
    // The timer is never clamped and keeps falling below zero. 1.5 is written as "1.500".
    messageTimer -= dt;
    if (Orvel::Layout* main = layouts[Orvel::LayoutMain]) {
        char alpha[32];
        std::snprintf(alpha, sizeof alpha, "%.3f", static_cast<double>(messageTimer));
        main->SetVariableText("msgalpha", alpha);
    }
}

// Wrapping keeps the selection in 0..kItemBack. Any move ends the editing and stores what was
// typed, so the text of a field that is left is never lost.
void MenuNetworkGame::WrapSelection(int& s) {
    StopEditing();
    if (s < 0) s = kItemBack;
    if (s > kItemBack) s = 0;
    StoreFields();
}

bool MenuNetworkGame::ChangeValue(int item, int step) {
    // Only the host's countdown item has a value to change.
    if (!host || item != kItemTimer) return false;
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    // The value as typed or stored; whole minutes either way.
    long v = std::strtol(main ? main->GetVariable("network_timer").CStr() : settings->Get("network_timer").CStr(),
                         nullptr, 10);
    // A value out of range restarts from 0, and each step is 60 seconds, wrapping at both ends.
    // From 0, Left gives -60 and so kMaxTimerSeconds; from kMaxTimerSeconds, Right goes past it
    // and gives 0. A typed 90 steps to 150, not to a whole minute.
    if (v < 0 || v > kMaxTimerSeconds) v = 0;
    v += (step < 0 ? -1 : 1) * 60L;
    if (v < 0) v = kMaxTimerSeconds;
    if (v > kMaxTimerSeconds) v = 0;
    settings->SetInt("network_timer", static_cast<int>(v));
    SetLayoutText(main, "network_timer", settings->Get("network_timer").CStr());
    return true;
}

bool MenuNetworkGame::Activate(int& s) {
    switch (s) {
        case kItemNick:
        case kItemGame:
        case kItemPass:
        // False when the layout has no editable item of that name, so no sound plays.
        case kItemPort: return StartEditing(kFields[s]);
        case kItemOpen: return OpenGame();
        case kItemBack: manager->SwitchState(StateMenu); return true;
        default: return false;
    }
}

bool MenuNetworkGame::OpenGame() {
    // Stores the fields first, so the session opens with what is in the form now; ValidatePort has
    // kept the port inside the uint16_t range.
    StoreFields();
    NetworkGame& net = NetworkGame::Instance();
    const long port = std::strtol(settings->Get("network_port").CStr(), nullptr, 10);
    waitingForList = false;
    if (net.Open(host, static_cast<uint16_t>(port), NetworkGame::kProductId, settings->Get("network_game").CStr(),
                 settings->Get("network_pass").CStr(), settings->Get("network_nick").CStr())) {
        // Still opening (the list is being asked): Update polls until it finishes. Otherwise the
        // session is ready and the lobby follows at once.
        if (net.IsOpening()) {
            waitingForList = true;
            ShowMessage(Text("net_connecting", "connecting\xE2\x80\xA6"));
        } else {
            manager->SwitchState(StateNetLobby);
        }
        return true;
    }
    ShowMessage(StatusMessage(net.Status()));
    return false;
}

bool MenuNetworkGame::CanSwitchTo(int target) {
    // Any target but the lobby ends the session, so a game opened here does not outlast the menu.
    if (target != StateNetLobby) NetworkGame::Instance().Reset();
    // The menus' music goes on everywhere but into the lobby.
    if (target == StateNetLobby)
        flags &= ~static_cast<uint32_t>(Orvel::StateKeepMedia);
    else
        flags |= Orvel::StateKeepMedia;
    return true;
}

MenuNetworkGame_Start::MenuNetworkGame_Start()
    : MenuNetworkGame(StateHostNetGame, "layout_network_game_start.xml", true) {}

// Items from kItemOpen on are written into the layout one number higher; earlier items keep their
// own numbers.
int MenuNetworkGame_Start::DisplayIndex(int item) { return item >= kItemOpen ? item + 1 : item; }

MenuNetworkGame_Join::MenuNetworkGame_Join()
    : MenuNetworkGame(StateJoinNetGame, "layout_network_game_join.xml", false) {}

bool MenuNetworkGame_Join::Enter() {
    // The last visit's list and any question still running are dropped; a refreshTimer of 0 asks
    // for the list on the first update.
    gamesList.Cancel();
    games.clear();
    listShown = false;
    askAgain = true;
    refreshTimer = 0.0f;
    MenuNetworkGame::Enter();
    // Written right away, so the layout shows "none" instead of old lines.
    WriteGames();
    return true;
}

void MenuNetworkGame_Join::Leave() {
    gamesList.Cancel();
    MenuNetworkGame::Leave();
}

void MenuNetworkGame_Join::Update() {
    // Polled before the base update, so ChangeValue works on the newest list. WriteGames runs
    // after it, so the window follows the game field whether it was typed or chosen.
    PollGames();
    MenuNetworkGame::Update();
    WriteGames();
}

void MenuNetworkGame_Join::PollGames() {
    const NetworkListing::Result result = gamesList.Poll();
    // A finished answer replaces the whole list. Cancel readies the listing for the next question,
    // and listShown lets Left and Right choose from the list.
    if (result == NetworkListing::Result::Done) {
        games.clear();
        for (const ListedGameInfo& game : gamesList.Games()) {
            // A name the game field cannot hold whole would join another game.
            if (game.name.Length() <= static_cast<uint32_t>(kMaxGameFieldLength)) games.push_back(game);
        }
        listShown = true;
        gamesList.Cancel();
    } else if (result == NetworkListing::Result::Failed) {
        // A refused question is not asked again during this visit; any other failure is retried on
        // the next refresh.
        if (gamesList.Refused()) askAgain = false;
        gamesList.Cancel();
    }
    refreshTimer -= dt;
    // A new question goes out every kGamesRefreshSeconds, and only while none is running.
    if (askAgain && !gamesList.Busy() && refreshTimer <= 0.0f) {
        refreshTimer = kGamesRefreshSeconds;
        gamesList.AskGames(NetworkGame::kProductId);
    }
}

int MenuNetworkGame_Join::ChosenGame() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    // The layout's variable holds the text being typed, so it is preferred over the stored
    // setting.
    const Orvel::StringDynA& typed = main ? main->GetVariable("network_game") : settings->Get("network_game");
    // The list matches names without regard to ASCII case.
    for (size_t i = 0; i < games.size(); ++i)
        if (games[i].name.EqualsNoCase(typed)) return static_cast<int>(i);
    // -1 when the typed name is not listed (or the list is empty).
    return -1;
}

void MenuNetworkGame_Join::WriteGames() {
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    if (!main) return;
    SetLayoutNumber(main, "games", listShown ? 1 : 0);
    Orvel::LocaleManager& locale = Orvel::LocaleManager::Instance();
    const int n = static_cast<int>(games.size());
    const int chosen = ChosenGame();
    // A window of kGameLines games, the chosen one in it.
    int first = chosen > 0 ? chosen - 1 : 0;
    // When the whole list fits in the window, it always starts at 0.
    if (first > n - kGameLines) first = n > kGameLines ? n - kGameLines : 0;
    char var[32];
    for (int line = 1; line <= kGameLines; ++line) {
        const int i = first + line - 1;
        std::snprintf(var, sizeof var, "game_%d", line);
        // With an empty list, only the first line says so; the others are blank.
        if (n == 0 && line == 1)
            SetLayoutText(main, var, Text("net_games_none", "none"));
        else
            SetLayoutText(main, var, i < n ? games[i].name.CStr() : "");
        scratch.Clear();
        if (i < n) {
            const ListedGameInfo& game = games[i];
            // Full and running games say so; an open game shows its lobby count, and nothing when
            // the count is zero.
            if (game.state == ListedGameState::Full)
                scratch.Set(Text("net_games_full", "full"));
            else if (game.state == ListedGameState::Running)
                scratch.Set(Text("net_games_running", "running"));
            else if (game.players)
                scratch.Format(locale.FormatText("net_games_players", "u", "%u in the lobby"), game.players);
        }
        std::snprintf(var, sizeof var, "game_info_%d", line);
        SetLayoutText(main, var, scratch.CStr());
    }
    // The 1-based line of the chosen game, or 0 when none is chosen.
    SetLayoutNumber(main, "game_mark", chosen >= 0 ? chosen - first + 1 : 0);
    // The position is shown only when the list is longer than the window.
    if (n > kGameLines && chosen >= 0)
        scratch.Format(locale.FormatText("net_games_position", "uu", "%u of %u"), static_cast<unsigned>(chosen) + 1,
                       static_cast<unsigned>(n));
    else
        scratch.Clear();
    SetLayoutText(main, "game_position", scratch.CStr());
}

void MenuNetworkGame_Join::WrapSelection(int& s) {
    // A joining player types no password and sets no countdown: moving skips them.
    if (s == kItemPass) s = previousSelection > kItemPass ? kItemGame : kItemPort;
    if (s == kItemTimer) s = previousSelection > kItemTimer ? kItemPort : kItemOpen;
    MenuNetworkGame::WrapSelection(s);
}

// The port's row is written into the layout as index 2; every other item keeps its own number.
int MenuNetworkGame_Join::DisplayIndex(int item) { return item == kItemPort ? 2 : item; }

bool MenuNetworkGame_Join::ChangeValue(int item, int step) {
    // Not while the field is being typed in, and only once a list with games has arrived.
    if (item != kItemGame || !listShown || games.empty() || IsEditing()) return false;
    // The next listed game (from none: the first or the last) into the game field.
    const int n = static_cast<int>(games.size());
    const int chosen = ChosenGame();
    int next = step < 0 ? n - 1 : 0;
    // The step goes round the list. With 3 games, Right from game 2 gives (3 % 3 + 3) % 3 = 0, and
    // Left from game 0 gives 2.
    if (chosen >= 0) next = ((chosen + (step < 0 ? -1 : 1)) % n + n) % n;
    settings->Set("network_game", games[next].name.CStr());
    SetLayoutText(layouts[Orvel::LayoutMain], "network_game", games[next].name.CStr());
    WriteGames();
    return true;
}

JoinNetGame::JoinNetGame() : MenuBase(StateNetLobby, "layout_join_net_game.xml", StateHostNetGame) {}

bool JoinNetGame::Enter() {
    MenuBase::Enter();
    // The retries of a client on its way in start over on each visit.
    joinRetry.Restart();
    removeChoice = 0;
    WrapSelection(selection);
    NetworkGame& net = NetworkGame::Instance();
    // A host whose listening cannot be reopened goes back to the host form.
    if (net.IsHost() && !net.ReopenListening()) manager->SwitchState(StateHostNetGame);
    countdown = static_cast<float>(std::strtol(settings->Get("network_timer").CStr(), nullptr, 10));
    // Only the host counts down, and only from more than one second; a client takes the host's
    // value in Update.
    countdownActive = net.IsHost() && countdown > 1.0f;
    if (Orvel::Layout* main = layouts[Orvel::LayoutMain]) {
        SetLayoutText(main, "countdown", "");
        SetLayoutNumber(main, "num", 0);
    }
    return true;
}

void JoinNetGame::Update() {
    NetworkGame& net = NetworkGame::Instance();
    // A client on its way in: the list's answer, the connection, the retries.
    if ((net.IsOpening() || (net.IsClient() && !net.IsConnected())) &&
        joinRetry.Frame(net, dt) == NetworkJoinRetry::State::Failed && !manager->IsSwitchPending())
        manager->SwitchState(StateJoinNetGame);
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    MenuBase::Update();
    // The host lists its clients; a client lists what the host sends, the
    // host's nick first (the layout shows that one on the host's row).
    const uint32_t n = static_cast<uint32_t>(net.ClientCount());
    SetLayoutNumber(main, "num", static_cast<int>(n));
    SetLayoutNumber(main, "connecting", (net.IsClient() && !net.IsConnected()) || net.IsOpening() ? 1 : 0);
    SetLayoutText(main, "host_name", net.HostNick().CStr());
    char var[32];
    // Ten rows are filled; clients past the tenth are not named, although "num" counts them all.
    for (uint32_t i = 1; i <= 10; ++i) {
        std::snprintf(var, sizeof var, "client_%u", i);
        SetLayoutText(main, var, i <= n ? net.Client(i - 1).name.CStr() : "");
    }
    if (net.IsClient()) {
        // The client follows the host's countdown, and a negative value means none is running.
        countdownActive = net.Countdown() >= 0.0f;
        countdown = net.Countdown();
    } else if (countdownActive) {
        countdown -= dt;
        // At zero the host activates item 0 itself. SetCountdown passes each value, including the
        // final 0, on to the clients.
        if (countdown < 0.0f) {
            countdown = 0.0f;
            int item = 0;
            Activate(item);
        }
        net.SetCountdown(countdown);
    }
    if (countdownActive) {
        scratch.Format(
            Orvel::LocaleManager::Instance().FormatText("net_lobby_countdown", "f", "Seconds until start: %.0f"),
            static_cast<double>(countdown));
        SetLayoutText(main, "countdown", scratch.CStr());
    } else {
        SetLayoutText(main, "countdown", "");
    }
    // The client the remove item points at (one that left takes its choice along).
    if (net.IsHost()) {
        // A choice past the end moves to the last client. With 3 clients and choice 2, when one
        // leaves the choice becomes 1; with none left it becomes 0.
        if (removeChoice >= net.ClientCount()) removeChoice = net.ClientCount() ? net.ClientCount() - 1 : 0;
        if (net.ClientCount() > 0)
            scratch.Format(Orvel::LocaleManager::Instance().FormatText("net_lobby_remove", "s", "Remove %s"),
                           net.Client(removeChoice).name.CStr());
        else
            scratch.Set(Text("net_lobby_remove_none", "Remove a player"));
        SetLayoutText(main, "remove", scratch.CStr());
        SetLayoutNumber(main, "removable", net.ClientCount() > 0 ? 1 : 0);
        // How players elsewhere join: read from the port mapping's worker,
        // never waiting for the router.
        const Orvel::PortMapper::Outcome& mapping = net.PortMapping();
        NetworkReach::Describe(NetworkReach::Choose(true, net.PortMappingAsked(), mapping), mapping, net.Port(),
                               scratch);
        SetLayoutText(main, "reach", scratch.CStr());
        // A game hosted through the relay: where players join it there.
        NetworkReach::DescribeRelay(net.Relay(), scratch);
        if (scratch.IsEmpty())
            NetworkReach::DescribeListed(net.IsListed(), net.ListChecksReach(), net.ListedReachability(), scratch);
        SetLayoutText(main, "listreach", scratch.CStr());
        NetworkReach::DescribeIPv6(net.GlobalIPv6(), scratch);
        SetLayoutText(main, "reach6", scratch.CStr());
    } else {
        SetLayoutText(main, "reach", "");
        SetLayoutText(main, "listreach", "");
        SetLayoutText(main, "reach6", "");
    }
    // Runs every frame for host and client alike, after this frame's changes.
    NetworkSessionMoves::LobbyFrame(net, dt);
}

void JoinNetGame::WrapSelection(int& s) {
    if (!NetworkGame::Instance().IsHost()) {
        // A client only watches: no item is selected.
        s = 1000;
        return;
    }
    // The host's selection wraps within kItemStart..kItemRemove.
    if (s < 0) s = kItemRemove;
    if (s > kItemRemove) s = kItemStart;
}

bool JoinNetGame::ChangeValue(int item, int step) {
    NetworkGame& net = NetworkGame::Instance();
    if (!net.IsHost()) return false;
    if (item == kItemRemove) {
        // Left and Right choose the client to remove, going round.
        const size_t n = net.ClientCount();
        if (n == 0) return false;
        // Goes round the clients: with 3 clients, Left from 0 gives 2.
        removeChoice = step < 0 ? (removeChoice + n - 1) % n : (removeChoice + 1) % n;
        return true;
    }
    // Every item but remove steps the countdown by 30 seconds, clamped rather than wrapped. From
    // 45, Right gives 75.
    long v = static_cast<long>(countdown) + 30L * (step < 0 ? -1 : 1);
    if (v < kMinCountdown) v = kMinCountdown;
    if (v > kMaxCountdown) v = kMaxCountdown;
    // Only the number: a countdown that is not running stays off.
    countdown = static_cast<float>(v);
    return true;
}

bool JoinNetGame::Activate(int& s) {
    NetworkGame& net = NetworkGame::Instance();
    if (!net.IsHost()) return false;
    if (s == kItemStart) {
        // The colour selection follows only when the session lets the lobby be left.
        if (!NetworkSessionMoves::LeaveLobby(net)) return false;
        manager->SwitchState(StateColorSelect);
        return true;
    }
    if (s == kItemBack) {
        manager->SwitchState(StateHostNetGame);
        return true;
    }
    // The result of the removal decides whether the sound plays.
    if (s == kItemRemove) return net.RemoveFromGame(removeChoice);
    return false;
}

ColorSelNetGame::ColorSelNetGame() : MenuBase(StateColorSelect, "layout_colorsel_net_game.xml", StateNetLobby) {}

bool ColorSelNetGame::Enter() {
    MenuBase::Enter();
    WrapSelection(selection);
    return true;
}

void ColorSelNetGame::Update() {
    NetworkGame& net = NetworkGame::Instance();
    MenuBase::Update();
    // Claims are taken only while the selection is a slot row and no switch is under way.
    if (selection >= 0 && selection < NetworkGame::kSlots && !manager->IsSwitchPending()) {
        // The first local player whose fire button went down takes (or gives back) the slot.
        Profiles& profiles = Profiles::Instance();
        for (uint32_t p = 0; p < profiles.Count(); ++p) {
            Profile* profile = profiles.Get(static_cast<int>(p));
            if (!profile) continue;
            const ProfileInput in = profile->ReadInput();
            if (!(in.bits & (InputPrimary | InputSecondary))) continue;
            // The profile's own name, empty or not: every machine names the
            // slot by this machine's nick (PlayerNames.h).
            net.ClaimSlot(selection, static_cast<int>(p), profile->Name().CStr());
            PlaySound(kExitSound);
            // Only the first profile found takes the slot in a frame; the others' presses are
            // ignored for that frame.
            break;
        }
    }
    Orvel::Layout* main = layouts[Orvel::LayoutMain];
    char var[32];
    const PlayerNameTexts texts = PlayerNameTexts::FromLocale();
    for (int i = 0; i < NetworkGame::kSlots; ++i) {
        const NetworkGame_ColorAssignment& slot = net.Slot(i);
        NetworkSlotName(net, i, texts, scratch);
        const char* name = scratch.CStr();
        // Each name is written twice: "name" counts from 0, while "pname", "mode" and "mine" count
        // from 1. Mode is 0 for a free slot and 2 for a taken one.
        std::snprintf(var, sizeof var, "name%u", static_cast<unsigned>(i));
        SetLayoutText(main, var, name);
        // The rows count the slots from 1, as the player selection's do.
        const unsigned row = static_cast<unsigned>(i) + 1;
        std::snprintf(var, sizeof var, "pname%u", row);
        SetLayoutText(main, var, name);
        std::snprintf(var, sizeof var, "mode%u", row);
        SetLayoutNumber(main, var, slot.IsFree() ? 0 : 2);
        // This machine's own players stand out.
        std::snprintf(var, sizeof var, "mine%u", row);
        SetLayoutNumber(main, var, !slot.IsFree() && slot.owner == net.MyId() ? 1 : 0);
    }
    SetLayoutNumber(main, "everybody", net.EverybodyHasASlot() ? 1 : 0);
}

void ColorSelNetGame::WrapSelection(int& s) {
    // A client's selection moves only over the slot rows; the host's also reaches the items up to
    // kItemBack.
    const int last = NetworkGame::Instance().IsClient() ? NetworkGame::kSlots - 1 : kItemBack;
    if (s < 0) s = last;
    if (s > last) s = 0;
}

bool ColorSelNetGame::Activate(int& s) {
    NetworkGame& net = NetworkGame::Instance();
    switch (s) {
        case kItemGoOn:
            // Confirm counts as done even when the slots are not ready yet; the screen then stays
            // where it is.
            if (NetworkSessionMoves::SlotsReady(net)) manager->SwitchState(StateLevelSelect);
            return true;
        case kItemFreeAll: net.FreeAllSlots(); return true;
        case kItemBack: manager->SwitchState(StateNetLobby); return true;
        default: return false;
    }
}

}  // namespace GAME
