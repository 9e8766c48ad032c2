#pragma once
// The four screens of network play: hosting a game and joining one (the
// player types a name, the game and the port), the lobby where the host
// waits for clients, and the slot (colour) selection where every machine's
// players take the player slots. The network work is GAME::NetworkGame's.
#include <cstdint>
#include <vector>

#include "MenuBase.h"
#include "engine/core/TString.h"
#include "game/net/NetworkListing.h"
#include "game/net/NetworkSessionMoves.h"

namespace GAME {

class NetworkGame;

// The host and join menus' common part.
class MenuNetworkGame : public MenuBase {
public:
    static constexpr int kItemNick = 0, kItemGame = 1, kItemPass = 2, kItemPort = 3, kItemTimer = 4;
    static constexpr int kItemOpen = 5, kItemBack = 6;
    // A status message stays this long, fading at the end.
    static constexpr float kMessageSeconds = 3.0f;
    static constexpr int kMaxTimerSeconds = 1500;
    // The typed texts are held to this many bytes; the game field (a game's
    // name as the list takes it, or the host's address: an IPv6 one in
    // brackets with its port) to more.
    static constexpr int kMaxFieldLength = 32;
    static constexpr int kMaxGameFieldLength = 64;

    MenuNetworkGame(uint32_t id, const char* mainLayoutFile, bool host);

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void WrapSelection(int& selection) override;
    bool ChangeValue(int item, int step) override;
    bool Activate(int& selection) override;
    bool CanSwitchTo(int target) override;

    // "network_port" as a number within 1..65535, or 4711 (written back).
    void ValidatePort();
    // The layout's texts into the settings.
    void StoreFields();
    void ShowMessage(const char* text);
    // Starts or joins with the settings' values; false with the status shown.
    // While the game-server list is asked the menu shows "connecting…" and
    // goes on to the lobby when the answer is in.
    bool OpenGame();
    bool WaitingForList() const { return waitingForList; }

    float MessageTimer() const { return messageTimer; }
    bool IsHostMenu() const { return host; }

    // The five settings the menus edit, in item order (the port before the timer).
    static constexpr int kFieldCount = 5;
    static const char* const kFields[kFieldCount];

protected:
    // The password is never shown: the layout gets a row of stars as long.
    void WritePasswordMask();

    const bool host;
    float messageTimer = 0.0f;
    bool waitingForList = false;
    Orvel::StringDynA scratch;
};

class MenuNetworkGame_Start : public MenuNetworkGame {
public:
    MenuNetworkGame_Start();
    int DisplayIndex(int item) override;
};

// The join menu also shows the games the game-server list has open, when
// the list can say (our list service can; a classic list script cannot, and
// then the menu stays as it was): Left and Right on the game row go through
// them, each putting its name into the game field.
class MenuNetworkGame_Join : public MenuNetworkGame {
public:
    // The list is asked again this often while the menu is shown.
    static constexpr float kGamesRefreshSeconds = 10.0f;
    // Listed games shown at a time, around the chosen one.
    static constexpr int kGameLines = 3;

    MenuNetworkGame_Join();
    bool Enter() override;
    void Leave() override;
    void Update() override;
    void WrapSelection(int& selection) override;
    int DisplayIndex(int item) override;
    bool ChangeValue(int item, int step) override;

    // The list answered: its games are shown.
    bool ListShown() const { return listShown; }
    // A request for the games is on its way.
    bool ListAsking() const { return gamesList.Busy(); }
    const std::vector<ListedGameInfo>& Games() const { return games; }
    // The listed game named in the game field, -1 for none.
    int ChosenGame();

private:
    void PollGames();
    void WriteGames();

    NetworkListing gamesList;
    std::vector<ListedGameInfo> games;
    bool listShown = false;
    // A list that answered something else than a list is not asked again
    // while the menu is shown; one that did not answer is.
    bool askAgain = true;
    float refreshTimer = 0.0f;
};

// The lobby: the host waits for clients (with an optional start countdown)
// and leads everybody to the slot selection; a client watches. The host's
// items: 0 on to the slot selection, 1 back, 2 remove a client (Left and
// Right choose which, Confirm removes it; elsewhere they change the countdown).
// Writes "num", "host_name", "client_1".."client_10", "countdown",
// "connecting", "remove" (item 2's text), "removable" (1 with a client to
// remove), "reach" (host: how players elsewhere join, NetworkReach),
// "listreach" (host: whether the game-server list reached it) and "reach6"
// (host: where players with IPv6 join, when the machine has a global address).
class JoinNetGame : public MenuBase {
public:
    static constexpr int kMinCountdown = 30, kMaxCountdown = 1500;
    static constexpr int kItemStart = 0, kItemBack = 1, kItemRemove = 2;

    JoinNetGame();
    bool Enter() override;
    void Update() override;
    void WrapSelection(int& selection) override;
    bool ChangeValue(int item, int step) override;
    bool Activate(int& selection) override;

    float Countdown() const { return countdown; }
    bool CountdownActive() const { return countdownActive; }
    // Host: the client that item 2 removes (an index into the clients).
    size_t RemoveChoice() const { return removeChoice; }

private:
    size_t removeChoice = 0;
    NetworkJoinRetry joinRetry;
    float countdown = 0.0f;
    bool countdownActive = false;
    Orvel::StringDynA scratch;
};

// The slot selection: each machine's players take slots with their fire
// buttons; the host moves everybody on to the level selection.
class ColorSelNetGame : public MenuBase {
public:
    static constexpr int kItemGoOn = 10, kItemFreeAll = 11, kItemBack = 12;

    ColorSelNetGame();
    bool Enter() override;
    void Update() override;
    void WrapSelection(int& selection) override;
    bool Activate(int& selection) override;

private:
    Orvel::StringDynA scratch;
};

}  // namespace GAME
