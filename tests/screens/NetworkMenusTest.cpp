// The network screens: the host and join menus (the port kept valid, the
// countdown's steps, the join menu's skipped rows, a failed start shown, the
// password never shown nor stored), the lobby (its countdown, its items) and
// the slot selection (the host's items, a client's), and a client that joins
// a host over loopback and follows it from the lobby to the slot selection.
// They run on a manager with a clock moved by hand, on the tree's own
// layouts and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/GameManager.h"
#include "engine/app/Layout.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "engine/net/LocalAddresses.h"
#include "engine/net/Socket.h"
#include "engine/net/WebAccess.h"
#include "game/match/MatchTypes.h"
#include "game/net/NetworkGame.h"
#include "game/net/NetworkReach.h"
#include "game/screens/NetworkMenus.h"
#include "game/screens/PlayerNames.h"
#include "game/screens/ScreenNetworkListener.h"
#include "screens/ScreenTestSupport.h"
#include "support/ListServers.h"

namespace fs = std::filesystem;
using Orvel::NavCode;

namespace {

// A resource folder of the test's own with the network screens' layouts and texts.
class NetworkFolder : public screentest::ResourceCopy {
public:
    NetworkFolder()
        : ResourceCopy("netmenus",
                       {"layout_style.xml", "layout_network_game_start.xml", "layout_network_game_join.xml",
                        "layout_join_net_game.xml", "layout_colorsel_net_game.xml", "locale_en.xml", "locale_de.xml"}) {
        EXPECT_FALSE(path.empty());
    }
};

// How long a test waits for what goes over the network: far beyond what a
// busy machine needs, so that only what never comes runs into it.
constexpr uint64_t kPatienceMs = 60000;

// A port nobody listens on right now.
uint16_t FreePort() {
    Orvel::Socket probe;
    if (!probe.Listen(0)) return 0;
    return probe.LocalPort();
}

}  // namespace

class NetworkMenusTest : public ::testing::Test, protected screentest::FrameDriver {
protected:
    NetworkMenusTest() : FrameDriver(0.05) {}
    void SetUp() override {
        Orvel::Settings& s = Orvel::Settings::Instance();
        s.Set("language", "en");
        s.Set("stretch", "0");
        // No list by default: nobody listens there (the built-in address
        // might have a list service of somebody's running).
        s.Set("gameserver", listtest::ListBase(FreePort()).c_str());
        GAME::BaseState::SetAttractMode(false);
        GAME::NetworkGame::Instance().Reset();
        GAME::NetworkGame::Instance().SetListener(&GAME::ScreenNetworkListener::Instance());
        manager = Orvel::GameManager::Create(&clock);
        manager->SetAudio(&audio);
        // As the game registers it: a network session's messages around the states.
        manager->SetFrameHook(&GAME::ScreenNetworkListener::Instance());
        host = Add(new GAME::MenuNetworkGame_Start);
        join = Add(new GAME::MenuNetworkGame_Join);
        lobby = Add(new GAME::JoinNetGame);
        slots = Add(new GAME::ColorSelNetGame);
        for (int id = 0; id < GAME::kStateIdCount; ++id)
            if (id != GAME::StateHostNetGame && id != GAME::StateJoinNetGame && id != GAME::StateNetLobby &&
                id != GAME::StateColorSelect)
                Add(new screentest::Landing(static_cast<uint32_t>(id)));
        // The first registered screen (the host menu) comes up.
        Frame();
    }
    void TearDown() override {
        GAME::NetworkGame::Instance().Reset();
        Orvel::GameManager::Destroy();
        GAME::NetworkGame::Instance().SetListener(nullptr);
    }

    template <typename T>
    T* Add(T* state) {
        manager->RegisterState(state);
        return state;
    }
    // Frames until the test holds, for at most kPatienceMs of the machine's
    // time however many frames that is; whether it came to hold.
    // The hand clock's frames run far faster than the wall clock: a wait on
    // another machine or on the list that goes on past 20 s of game time goes
    // on at the wall clock's pace (a frame's 50 ms), so the menus' idle time
    // (60 s) cannot run out while a loaded machine is still answering.
    template <typename Test>
    bool FramesUntil(Test test) {
        const uint64_t end = Orvel::Socket::NowMs() + kPatienceMs;
        constexpr int kFastFrames = 400;
        int frames = 0;
        auto paced = std::chrono::steady_clock::now();
        while (!test()) {
            if (Orvel::Socket::NowMs() > end) return false;
            if (++frames > kFastFrames) {
                paced += std::chrono::milliseconds(50);
                std::this_thread::sleep_until(paced);
            } else {
                paced = std::chrono::steady_clock::now();
            }
            Frame();
        }
        return true;
    }
    // Ann hosts an unlisted game on a free port with the lobby countdown
    // `timer` ("0": none) and is in its lobby; port is the game's.
    void HostUnlistedLobby(const char* timer, uint16_t& port) {
        Orvel::Settings& s = Orvel::Settings::Instance();
        Go(GAME::StateMenu);
        port = FreePort();
        ASSERT_NE(port, 0);
        s.Set("network_nick", "Ann");
        s.Set("network_game", "");
        s.Set("network_pass", "");
        s.SetInt("network_port", port);
        s.Set("network_timer", timer);
        Go(GAME::StateHostNetGame);
        host->SetSelection(GAME::MenuNetworkGame::kItemOpen);
        Press(NavCode::Confirm);
        Frame();
        ASSERT_EQ(CurrentId(), GAME::StateNetLobby);
    }
    // Where the screens and the session stand, for a wait that ran out.
    std::string Situation() const {
        const GAME::NetworkGame& net = GAME::NetworkGame::Instance();
        return "screen " + std::to_string(CurrentId()) + ", session " + (net.IsActive() ? "active" : "ended") +
               (net.IsConnected() ? ", connected" : "") + ", my id " + std::to_string(net.MyId()) + ", status \"" +
               GAME::NetworkGame::StatusText(net.Status()) + "\"";
    }
    void Go(int id) {
        manager->SwitchState(id);
        Frame();
        ASSERT_EQ(CurrentId(), id);
    }
    int CurrentId() const { return manager->Current() ? static_cast<int>(manager->Current()->Id()) : -1; }
    Orvel::Layout* Main() const { return manager->Current()->GetLayout(Orvel::LayoutMain); }
    std::string Var(const char* name) const { return Main()->GetVariable(name).CStr(); }
    std::string Setting(const char* name) const { return Orvel::Settings::Instance().Get(name).CStr(); }

    NetworkFolder folder;
    screentest::SoundLog audio;
    GAME::MenuNetworkGame_Start* host = nullptr;
    GAME::MenuNetworkGame_Join* join = nullptr;
    GAME::JoinNetGame* lobby = nullptr;
    GAME::ColorSelNetGame* slots = nullptr;
};

TEST_F(NetworkMenusTest, APortOutsideOneTo65535BecomesTheDefaultOnEntering) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"", "4711"},    {"0", "4711"},  {"70000", "4711"}, {"65536", "4711"},
                 {"abc", "4711"}, {"-5", "4711"}, {"5000", "5000"},  {"65535", "65535"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        for (int menu : {GAME::StateHostNetGame, GAME::StateJoinNetGame}) {
            Go(GAME::StateMenu);
            Orvel::Settings::Instance().Set("network_port", c.typed);
            Go(menu);
            EXPECT_EQ(Setting("network_port"), c.kept);
            EXPECT_EQ(Var("network_port"), c.kept);
        }
    }
}

TEST_F(NetworkMenusTest, TheStartCountdownStepsByAMinuteAndWraps) {
    Go(GAME::StateMenu);
    Orvel::Settings::Instance().Set("network_timer", "1440");
    Go(GAME::StateHostNetGame);
    host->SetSelection(GAME::MenuNetworkGame::kItemTimer);
    const struct {
        NavCode key;
        const char* after;
    } steps[] = {{NavCode::Right, "1500"},
                 {NavCode::Right, "0"},
                 {NavCode::Left, "1500"},
                 {NavCode::Left, "1440"},
                 {NavCode::Right, "1500"}};
    for (const auto& s : steps) {
        Press(s.key);
        EXPECT_EQ(Setting("network_timer"), s.after);
        EXPECT_EQ(Var("network_timer"), s.after);
    }
    EXPECT_EQ(audio.Count("menu_exit"), 5);
    // The join menu has no countdown to change.
    Go(GAME::StateJoinNetGame);
    EXPECT_FALSE(join->ChangeValue(GAME::MenuNetworkGame::kItemTimer, 1));
}

TEST_F(NetworkMenusTest, RowsAndTheirPlacesOnScreen) {
    Go(GAME::StateJoinNetGame);
    // Moving skips the password and the countdown, which a joining player has not.
    const struct {
        int from;
        NavCode key;
        int to;
        const char* index;
    } moves[] = {{1, NavCode::Down, 3, "2"}, {3, NavCode::Up, 1, "1"},   {3, NavCode::Down, 5, "5"},
                 {5, NavCode::Up, 3, "2"},   {6, NavCode::Down, 0, "0"}, {0, NavCode::Up, 6, "6"}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.from);
        join->SetSelection(m.from);
        Frame();
        Press(m.key);
        EXPECT_EQ(join->Selection(), m.to);
        EXPECT_EQ(Var("index"), m.index);
    }
    // The host menu keeps a free row before its two actions.
    Go(GAME::StateHostNetGame);
    const int hostRows[][2] = {{0, 0}, {4, 4}, {5, 6}, {6, 7}};
    for (const auto& r : hostRows) {
        host->SetSelection(r[0]);
        Frame();
        EXPECT_EQ(Var("index"), std::to_string(r[1]));
    }
    // Back leads to the main menu.
    Press(NavCode::Back);
    Frame();
    EXPECT_EQ(CurrentId(), GAME::StateMenu);
}

TEST_F(NetworkMenusTest, AFailedStartStaysInTheMenuWithItsMessage) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    Go(GAME::StateMenu);
    s.Set("network_nick", "");
    s.Set("network_game", "");
    Go(GAME::StateHostNetGame);
    host->SetSelection(GAME::MenuNetworkGame::kItemOpen);
    Press(NavCode::Confirm);
    Frame();
    EXPECT_EQ(CurrentId(), GAME::StateHostNetGame);
    EXPECT_EQ(Var("msg"), "Check your parameters");
    EXPECT_GT(std::atof(Var("msgalpha").c_str()), 2.5);
    EXPECT_FALSE(GAME::NetworkGame::Instance().IsActive());
    // The message fades: after three seconds its alpha is below 0.
    for (int i = 0; i < 70; ++i) Frame();
    EXPECT_LT(std::atof(Var("msgalpha").c_str()), 0.0);
}

TEST_F(NetworkMenusTest, ThePasswordIsTypedAsStarsAndNeverStored) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    Go(GAME::StateMenu);
    s.Set("network_pass", "");
    Go(GAME::StateHostNetGame);
    host->SetSelection(GAME::MenuNetworkGame::kItemPass);
    Frame();
    Press(NavCode::Confirm);
    ASSERT_TRUE(host->IsEditing());
    EXPECT_EQ(Var("editfield"), "2");
    Type(U"s3cret\r");
    EXPECT_FALSE(host->IsEditing());
    EXPECT_EQ(Var("editfield"), "-1");
    EXPECT_EQ(Var("network_pass_mask"), "******");
    Press(NavCode::Down);
    EXPECT_EQ(Setting("network_pass"), "s3cret");
    // The settings file never holds it.
    Orvel::StringDynA file;
    s.BuildFileText(file);
    EXPECT_EQ(std::string(file.CStr()).find("s3cret"), std::string::npos);
}

// A typed name is kept to 32 bytes, cut at a whole character: twelve
// three-byte characters keep ten, never the first bytes of the eleventh.
TEST_F(NetworkMenusTest, ATypedTextIsCutAtAWholeCharacter) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    Go(GAME::StateMenu);
    s.Set("network_nick", "");
    Go(GAME::StateHostNetGame);
    host->SetSelection(GAME::MenuNetworkGame::kItemNick);
    Frame();
    Press(NavCode::Confirm);
    ASSERT_TRUE(host->IsEditing());
    Type(U"\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\r");
    EXPECT_FALSE(host->IsEditing());
    std::string euros;
    for (int i = 0; i < 12; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(Var("network_nick"), euros);  // all twelve were typed: 36 bytes
    Press(NavCode::Down);
    EXPECT_EQ(Setting("network_nick"), euros.substr(0, 30));
}

TEST_F(NetworkMenusTest, AHostWaitsInTheLobbyWithItsCountdown) {
    Orvel::Settings& s = Orvel::Settings::Instance();
    uint16_t port = 0;
    HostUnlistedLobby("60", port);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(GAME::NetworkGame::Instance().IsHost());
    EXPECT_TRUE(lobby->CountdownActive());
    EXPECT_EQ(Var("host_name"), "Ann");
    EXPECT_EQ(Var("num"), "0");
    EXPECT_EQ(Var("countdown").rfind("Seconds until start: ", 0), 0u) << Var("countdown");
    // How others join: the test programs let no game ask a router, so the
    // port is the player's to forward.
    EXPECT_NE(Var("reach").find("forward TCP port " + std::to_string(port) + " to this computer by hand"),
              std::string::npos)
        << Var("reach");
    // Where players with IPv6 join: said when this machine has a global IPv6 address.
    Orvel::StringDynA ipv6;
    GAME::NetworkReach::DescribeIPv6(Orvel::LocalAddresses::GlobalIPv6(port), ipv6);
    EXPECT_EQ(Var("reach6"), ipv6.CStr());
    // Left and Right change it by half a minute, within 30..1500.
    lobby->SetSelection(0);
    Press(NavCode::Left);
    Press(NavCode::Left);
    // (The press's own frame has counted down already.)
    EXPECT_GT(lobby->Countdown(), 29.0f);
    EXPECT_LE(lobby->Countdown(), 30.0f);
    lobby->SetSelection(0);
    for (int i = 0; i < 60; ++i) Press(NavCode::Right);
    EXPECT_GT(lobby->Countdown(), 1499.0f);
    EXPECT_LE(lobby->Countdown(), 1500.0f);
    for (int i = 0; i < 60; ++i) Press(NavCode::Left);
    // Without a client, reaching 0 keeps waiting (and nobody can start).
    for (int i = 0; i < 700; ++i) Frame();
    EXPECT_EQ(CurrentId(), GAME::StateNetLobby);
    EXPECT_EQ(lobby->Countdown(), 0.0f);
    int item = 0;
    EXPECT_FALSE(lobby->Activate(item));
    // Back goes to the host menu, which ends the game.
    // (Activated directly: without transitions the host menu would come up
    // within the same frame and take the same Confirm.)
    int back = 1;
    EXPECT_TRUE(lobby->Activate(back));
    Frame();
    EXPECT_EQ(CurrentId(), GAME::StateHostNetGame);
    EXPECT_FALSE(GAME::NetworkGame::Instance().IsActive());
    // With no countdown set, none runs.
    Go(GAME::StateMenu);
    s.Set("network_timer", "0");
    Go(GAME::StateHostNetGame);
    host->SetSelection(GAME::MenuNetworkGame::kItemOpen);
    Press(NavCode::Confirm);
    Frame();
    ASSERT_EQ(CurrentId(), GAME::StateNetLobby);
    EXPECT_FALSE(lobby->CountdownActive());
    EXPECT_EQ(Var("countdown"), "");
    // Left and Right change only the number: the countdown stays off.
    lobby->SetSelection(0);
    Press(NavCode::Right);
    Press(NavCode::Right);
    EXPECT_EQ(lobby->Countdown(), 60.0f);
    EXPECT_FALSE(lobby->CountdownActive());
    EXPECT_EQ(Var("countdown"), "");
}

TEST_F(NetworkMenusTest, ToiletModeLastsOnlyAsLongAsASession) {
    GAME::BaseState::SetToiletMode(true);
    Frame();
    EXPECT_FALSE(GAME::BaseState::ToiletMode()) << "no session: off";
    const uint16_t port = FreePort();
    ASSERT_TRUE(GAME::NetworkGame::Instance().Open(true, port, "Detonaut", "", "", "Ann"));
    Go(GAME::StateNetLobby);
    GAME::BaseState::SetToiletMode(true);
    Frame();
    EXPECT_TRUE(GAME::BaseState::ToiletMode());
    // Back in the host menu the game has ended, and toilet mode with it.
    Go(GAME::StateHostNetGame);
    Frame();
    EXPECT_FALSE(GAME::NetworkGame::Instance().IsActive());
    EXPECT_FALSE(GAME::BaseState::ToiletMode());
}

namespace {

// The host's side in the join test: a session of its own on the lobby or the
// slot selection, run on a thread of its own as another computer would.
class HostMachine : public GAME::NetworkGameListener {
public:
    // With a game name, the game is listed on the game-server list first.
    explicit HostMachine(uint16_t port, const char* gameName = "") {
        net.SetListener(this);
        net.SetVersion(GAME::NetworkGame::Instance().Version());
        net.Open(true, port, "Detonaut", gameName, "", "Ann");
        const uint64_t end = Orvel::Socket::NowMs() + kPatienceMs;
        while (net.IsOpening() && Orvel::Socket::NowMs() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            net.PollListing();
        }
        opened = net.IsActive();
        if (opened) thread = std::thread([this] { Run(); });
    }
    ~HostMachine() { Stop(false); }

    void SwitchToState(int32_t id) override { current = id; }
    GAME::ProfileInput ReadProfileInput(int32_t) override { return GAME::ProfileInput(); }
    void StateIds(int32_t& c, int32_t& sub, int32_t& n) const override {
        c = current;
        sub = -1;
        n = switching;
    }
    // Ends the thread; with quit the host says goodbye first.
    void Stop(bool quit) {
        if (!thread.joinable()) return;
        quitting = quit;
        stop = true;
        thread.join();
    }
    // What the host knows, copied after each of its frames.
    struct Seen {
        size_t clients = 0;
        std::string firstClient;
        int32_t slot2Owner = 0;
        std::string slot2Name;
        std::string slot2Shown;  // the name the host's screens show for it
        GAME::ListedReach reach = GAME::ListedReach::Unknown;
    };
    Seen Look() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    bool opened = false;
    std::atomic<int32_t> current{GAME::StateNetLobby};
    // A switch the test asks for; the host's next frame takes it.
    std::atomic<int32_t> next{-1};

private:
    void Run() {
        auto last = std::chrono::steady_clock::now();
        while (!stop) {
            // Taken once, at the frame's start: a switch asked for while the
            // frame runs waits for the next one, so none is taken unsent.
            switching = next.exchange(-1);
            net.ReceiveAll();
            if (current == GAME::StateNetLobby) {
                net.AcceptClients(GAME::NetworkGame::kMaxClients);
                // As the lobby's frames would, with the time that passed.
                const auto now = std::chrono::steady_clock::now();
                net.KeepListed(std::chrono::duration<float>(now - last).count());
                last = now;
            }
            net.SendStateData(current, -1, switching);
            net.Flush();
            if (switching >= 0) current = switching;
            switching = -1;
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.clients = net.ClientCount();
                seen.firstClient = net.ClientCount() ? net.Client(0).name.CStr() : "";
                seen.slot2Owner = net.Slot(2).owner;
                seen.slot2Name = net.Slot(2).name.CStr();
                Orvel::StringDynA shown;
                GAME::NetworkSlotName(net, 2, GAME::PlayerNameTexts(), shown);
                seen.slot2Shown = shown.CStr();
                seen.reach = net.ListedReachability();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (quitting) net.SendQuit();
        net.Reset();
    }

    GAME::NetworkGame net;
    std::thread thread;
    // The switch this frame makes (-1: none); the host's thread only.
    int32_t switching = -1;
    std::atomic<bool> stop{false};
    std::atomic<bool> quitting{false};
    std::mutex mutex;
    Seen seen;
};

}  // namespace

// The game field takes a whole IPv6 address in brackets with its port,
// typed key by key (longer than the other fields hold); joining by it
// reaches the host over IPv6 at that port, whatever the port field says.
TEST_F(NetworkMenusTest, AClientJoinsByATypedIPv6AddressWithItsPort) {
    Orvel::Socket probe;
    Orvel::SocketAddress loopback;
    if (!probe.Listen(0) || !Orvel::SocketAddress::FromNumeric("::1", probe.LocalPort(), loopback) ||
        !Orvel::Socket().ConnectTo({loopback}, true)) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    }
    probe.Close();
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    HostMachine host(port);
    ASSERT_TRUE(host.opened);
    Orvel::Settings& s = Orvel::Settings::Instance();
    Go(GAME::StateMenu);
    s.Set("network_nick", "Bob");
    s.Set("network_game", "");
    s.SetInt("network_port", 1);
    Go(GAME::StateJoinNetGame);
    join->SetSelection(GAME::MenuNetworkGame::kItemGame);
    Frame();
    Press(NavCode::Confirm);
    ASSERT_TRUE(join->IsEditing());
    const std::string typed = "[0000:0000:0000:0000:0000:0000:0000:0001]:" + std::to_string(port);
    const std::u32string keys = std::u32string(typed.begin(), typed.end()) + U"\r";
    Type(keys.c_str());
    EXPECT_FALSE(join->IsEditing());
    EXPECT_EQ(Var("network_game"), typed);
    EXPECT_EQ(Var("edit_full"), "0");  // nothing was cut
    join->SetSelection(GAME::MenuNetworkGame::kItemOpen);
    Frame();
    Press(NavCode::Confirm);
    EXPECT_EQ(Setting("network_game"), typed);
    GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    ASSERT_TRUE(net.IsClient()) << Situation();
    ASSERT_TRUE(FramesUntil([&] { return net.MyId() == 2 && host.Look().firstClient == "Bob"; })) << Situation();
    EXPECT_EQ(CurrentId(), GAME::StateNetLobby);
    EXPECT_EQ(net.Port(), port);
}

TEST_F(NetworkMenusTest, AClientJoinsByAddressFollowsTheHostAndReturnsWhenItQuits) {
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    HostMachine host(port);
    ASSERT_TRUE(host.opened);

    Orvel::Settings& s = Orvel::Settings::Instance();
    Go(GAME::StateMenu);
    s.Set("network_nick", "Bob");
    s.Set("network_game", "127.0.0.1");
    s.SetInt("network_port", port);
    Go(GAME::StateJoinNetGame);
    join->SetSelection(GAME::MenuNetworkGame::kItemOpen);
    Press(NavCode::Confirm);
    ASSERT_TRUE(GAME::NetworkGame::Instance().IsClient());
    GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    // (However slow the machine: the client waits for the host in every frame once connected.)
    ASSERT_TRUE(FramesUntil([&] {
        return net.MyId() == 2 && host.Look().firstClient == "Bob" && Var("host_name") == "Ann";
    })) << Situation()
        << ", the host sees " << host.Look().clients << " clients";
    ASSERT_EQ(CurrentId(), GAME::StateNetLobby);
    EXPECT_TRUE(net.IsConnected());
    EXPECT_EQ(host.Look().clients, 1u);
    EXPECT_EQ(host.Look().firstClient, "Bob");
    EXPECT_EQ(Var("host_name"), "Ann");
    EXPECT_EQ(Var("client"), "1");
    // Only the host says how others join.
    EXPECT_EQ(Var("reach"), "");
    EXPECT_EQ(Var("reach6"), "");
    // The client's list is the host's: its nick first.
    EXPECT_EQ(Var("num"), "2");
    EXPECT_EQ(Var("client_1"), "Ann");
    EXPECT_EQ(Var("client_2"), "Bob");
    EXPECT_EQ(Var("client_3"), "");
    // A client selects nothing in the lobby and cannot start.
    EXPECT_EQ(lobby->Selection(), 1000);
    int item = 0;
    EXPECT_FALSE(lobby->Activate(item));

    // The host moves on to the slot selection; the client follows.
    host.next = GAME::StateColorSelect;
    ASSERT_TRUE(FramesUntil([&] { return CurrentId() == GAME::StateColorSelect; })) << Situation();
    // A client's selection stays on the ten slots.
    slots->SetSelection(0);
    Press(NavCode::Up);
    EXPECT_EQ(slots->Selection(), 9);
    Press(NavCode::Down);
    EXPECT_EQ(slots->Selection(), 0);
    // Its claim goes to the host, and the host's slots come back.
    GAME::NetworkGame::Instance().ClaimSlot(2, 0, "Bob");
    EXPECT_TRUE(FramesUntil([&] { return host.Look().slot2Owner == 2 && Var("name2") == "Bob"; }))
        << Situation() << ", the host's slot 2 owner " << host.Look().slot2Owner;
    EXPECT_EQ(host.Look().slot2Owner, 2);
    EXPECT_EQ(Var("name2"), "Bob");
    EXPECT_EQ(Var("mine3"), "1");
    // A slot is called by the nick of the machine that steers it, whatever
    // its profile is called: a profile without a name claims with that empty
    // name and the slot still says "Bob".
    GAME::NetworkGame::Instance().ClaimSlot(2, 0, "Bob");  // given back
    ASSERT_TRUE(FramesUntil([&] { return host.Look().slot2Owner == 0 && Var("name2").empty(); })) << Situation();
    GAME::NetworkGame::Instance().ClaimSlot(2, 1, "");
    EXPECT_TRUE(FramesUntil([&] { return host.Look().slot2Owner == 2 && Var("name2") == "Bob"; }))
        << Situation() << ", the host's slot 2 owner " << host.Look().slot2Owner;
    EXPECT_EQ(host.Look().slot2Name, "");
    EXPECT_EQ(host.Look().slot2Shown, "Bob");
    EXPECT_EQ(Var("pname3"), "Bob");
    // A machine with two slots tells them apart by their profiles.
    GAME::NetworkGame::Instance().ClaimSlot(4, 0, "Keys");
    EXPECT_TRUE(FramesUntil([&] { return Var("name4") == "Bob: Keys"; })) << Situation();
    EXPECT_EQ(Var("name2"), "Bob: Profile 2");

    // The host ends the game: the client is back in the join menu and says why.
    host.Stop(true);
    EXPECT_TRUE(FramesUntil([&] { return CurrentId() == GAME::StateJoinNetGame; })) << Situation();
    EXPECT_FALSE(GAME::NetworkGame::Instance().IsActive());
    EXPECT_NE(Var("msg"), "");
}

// Starting a listed game waits for the list without holding the frames: the
// menu shows "connecting…" meanwhile, leaving it drops the request, and the
// list's answer leads on to the lobby.
TEST_F(NetworkMenusTest, AStartWaitsForTheListWhileTheFramesGoOn) {
    listtest::HangingList hanging;
    ASSERT_TRUE(hanging.Ready());
    Orvel::Settings& s = Orvel::Settings::Instance();
    Go(GAME::StateMenu);
    s.Set("network_nick", "Ann");
    s.Set("network_game", "Stuck");
    s.Set("network_pass", "");
    s.SetInt("network_port", FreePort());
    s.Set("gameserver", hanging.Base().c_str());
    GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    for (int menu : {GAME::StateHostNetGame, GAME::StateJoinNetGame}) {
        SCOPED_TRACE(menu);
        const std::string asked = menu == GAME::StateHostNetGame ? "cmd=startgame" : "cmd=joingame";
        Go(menu);
        (menu == GAME::StateHostNetGame ? static_cast<GAME::MenuBase*>(host) : join)
            ->SetSelection(GAME::MenuNetworkGame::kItemOpen);
        Press(NavCode::Confirm);
        EXPECT_TRUE(net.IsOpening());
        EXPECT_EQ(Var("msg"), "connecting\xE2\x80\xA6");
        ASSERT_TRUE(FramesUntil([&] { return hanging.Asked(asked) == 1; })) << Situation();
        // The list holds the request; the frames go on, the message with them.
        for (int i = 0; i < 100; ++i) Frame();
        EXPECT_EQ(CurrentId(), menu);
        EXPECT_TRUE(net.IsOpening());
        EXPECT_EQ(Var("msg"), "connecting\xE2\x80\xA6");
        EXPECT_GT(std::atof(Var("msgalpha").c_str()), 2.5);
        // Back to the main menu: the session ends, and the request with it.
        Press(NavCode::Back);
        Frame();
        EXPECT_EQ(CurrentId(), GAME::StateMenu);
        EXPECT_FALSE(net.IsOpening());
        EXPECT_FALSE(net.IsActive());
        EXPECT_TRUE(FramesUntil([&] { return hanging.Ended(asked) == 1; }));
        EXPECT_EQ(hanging.ClosedByClient(asked), 1) << "the connection was dropped";
    }
    // A list that answers: on to the lobby.
    listtest::AnsweringList answering("{master}");
    ASSERT_TRUE(answering.Ready());
    s.Set("gameserver", answering.Base().c_str());
    Go(GAME::StateHostNetGame);
    host->SetSelection(GAME::MenuNetworkGame::kItemOpen);
    Press(NavCode::Confirm);
    ASSERT_TRUE(FramesUntil([&] { return CurrentId() == GAME::StateNetLobby; })) << Situation();
    EXPECT_TRUE(net.IsHost());
    // The list counts a request once it has answered it: the host may be on
    // before the count shows it.
    ASSERT_TRUE(FramesUntil([&] { return !answering.Requests().empty(); }));
    EXPECT_NE(answering.Requests().at(0).find("cmd=startgame&game=Detonaut&name=Stuck&port="), std::string::npos);
}

// A list that does not know the request for the games leaves the join menu
// as it was: no games, the same rows, Left and Right change nothing, and it
// is not asked again.
TEST_F(NetworkMenusTest, AClassicListLeavesTheJoinMenuAsItWas) {
    const char* const answers[] = {
        "{}error: unknown cmd\n",
        "{127.0.0.1}\nport=4711\n",  // a script that takes every request for a join
        "{master}",
        "<html><body>404 Not Found</body></html>",
        "",
    };
    Orvel::Settings& s = Orvel::Settings::Instance();
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        listtest::AnsweringList list(answer);
        ASSERT_TRUE(list.Ready());
        Go(GAME::StateMenu);
        s.Set("gameserver", list.Base().c_str());
        s.Set("network_game", "Typed");
        Go(GAME::StateJoinNetGame);
        ASSERT_TRUE(FramesUntil([&] { return list.Requests().size() == 1 && !join->ListAsking(); })) << Situation();
        EXPECT_NE(list.Requests()[0].find("?cmd=listgames&game=Detonaut "), std::string::npos) << list.Requests()[0];
        EXPECT_FALSE(join->ListShown());
        EXPECT_EQ(Var("games"), "0");
        join->SetSelection(GAME::MenuNetworkGame::kItemGame);
        Frame();
        for (NavCode key : {NavCode::Right, NavCode::Left}) {
            Press(key);
            EXPECT_EQ(Var("network_game"), "Typed");
        }
        const struct {
            int from;
            NavCode key;
            int to;
        } moves[] = {{1, NavCode::Down, 3}, {3, NavCode::Down, 5}, {5, NavCode::Up, 3}, {3, NavCode::Up, 1}};
        for (const auto& m : moves) {
            join->SetSelection(m.from);
            Frame();
            Press(m.key);
            EXPECT_EQ(join->Selection(), m.to);
        }
        // Longer than the menu's refresh: still the one request.
        for (int i = 0; i < 300; ++i) Frame();
        EXPECT_EQ(list.Requests().size(), 1u);
    }
}

// The join menu lists the games of the project's list service, with their
// lobbies; Left and Right on the game row put a listed name into the game
// field, and joining that name reaches its host.
TEST_F(NetworkMenusTest, TheJoinMenuListsTheOpenGamesAndJoinsThePickedOne) {
#ifndef DETONAUT_GAMESERVER_PROGRAM
    GTEST_SKIP() << "the list service is not built";
#else
    const fs::path dir = fs::path(folder.path) / "list-service";
    fs::create_directories(dir);
    listtest::ListServiceProgram service(DETONAUT_GAMESERVER_PROGRAM, dir.string());
    ASSERT_GT(service.port, 0) << "the list service did not start";
    Orvel::Settings& s = Orvel::Settings::Instance();
    s.Set("gameserver", service.Base().c_str());
    // Two games announced as their hosts would, one hosted for real.
    for (const char* query : {"cmd=startgame&game=Detonaut&name=Arena&port=5001&pass=a&players=10&state=full",
                              "cmd=startgame&game=Detonaut&name=Zebra&port=5002&pass=z&players=4&state=running"}) {
        Orvel::WebAccess web;
        ASSERT_TRUE(web.Request((service.Base() + "?" + query).c_str()) && web.ReadAll()) << query;
    }
    const uint16_t port = FreePort();
    HostMachine friday(port, "Friday");
    ASSERT_TRUE(friday.opened) << "the host could not list its game";

    Go(GAME::StateMenu);
    s.Set("network_nick", "Bob");
    s.Set("network_game", "");
    s.SetInt("network_port", port);
    Go(GAME::StateJoinNetGame);
    ASSERT_TRUE(FramesUntil([&] { return Var("games") == "1"; })) << Situation();
    // Open games first, then full ones, then running ones.
    EXPECT_EQ(Var("game_1"), "Friday");
    EXPECT_EQ(Var("game_info_1"), "1 in the lobby");
    EXPECT_EQ(Var("game_2"), "Arena");
    EXPECT_EQ(Var("game_info_2"), "full");
    EXPECT_EQ(Var("game_3"), "Zebra");
    EXPECT_EQ(Var("game_info_3"), "running");
    EXPECT_EQ(Var("game_mark"), "0");
    join->SetSelection(GAME::MenuNetworkGame::kItemGame);
    Frame();
    const struct {
        NavCode key;
        const char* name;
        const char* mark;
    } steps[] = {{NavCode::Right, "Friday", "1"}, {NavCode::Right, "Arena", "2"}, {NavCode::Right, "Zebra", "3"},
                 {NavCode::Right, "Friday", "1"}, {NavCode::Left, "Zebra", "3"},  {NavCode::Left, "Arena", "2"},
                 {NavCode::Left, "Friday", "1"}};
    for (const auto& step : steps) {
        Press(step.key);
        EXPECT_EQ(Var("network_game"), step.name);
        EXPECT_EQ(Var("game_mark"), step.mark);
    }
    EXPECT_EQ(audio.Count("menu_exit"), 7);
    // Joining the name picked: through the list to the host.
    join->SetSelection(GAME::MenuNetworkGame::kItemOpen);
    Frame();
    EXPECT_EQ(Setting("network_game"), "Friday");
    Press(NavCode::Confirm);
    GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    ASSERT_TRUE(FramesUntil([&] { return CurrentId() == GAME::StateNetLobby && friday.Look().firstClient == "Bob"; }))
        << Situation() << ", the host sees " << friday.Look().clients << " clients";
    EXPECT_TRUE(net.IsClient());
    // The host tells the list of its guest.
    auto listed = [&] {
        Orvel::WebAccess web;
        Orvel::StringDynA text;
        if (web.Request((service.Base() + "?cmd=listgames&game=Detonaut").c_str()) && web.ReadAll()) web.GetText(text);
        return std::string(text.CStr());
    };
    EXPECT_TRUE(FramesUntil([&] { return listed().find("{games\nFriday\t2\topen\t") == 0; })) << listed();
    // The list tried to reach the host from outside (here: on loopback) and
    // told it so when it asked again.
    EXPECT_TRUE(FramesUntil([&] { return friday.Look().reach == GAME::ListedReach::Reachable; }))
        << static_cast<int>(friday.Look().reach) << ", " << listed();
    friday.Stop(false);
    net.Reset();
#endif
}

namespace {

// A client machine for the host's lobby: a session of its own, pumped by the
// test between the host's frames, answering each of its messages.
class ClientMachine : public GAME::NetworkGameListener {
public:
    ClientMachine(uint16_t port, const char* nick) {
        net.SetListener(this);
        net.SetVersion(GAME::NetworkGame::Instance().Version());
        net.Open(false, port, "Detonaut", "127.0.0.1", "", nick);
    }
    void SwitchToState(int32_t id) override {
        switches.push_back(id);
        if (id == GAME::StateJoinNetGame) sentBack = true;
    }
    GAME::ProfileInput ReadProfileInput(int32_t) override { return GAME::ProfileInput(); }
    void StateIds(int32_t& c, int32_t& sub, int32_t& n) const override {
        c = GAME::StateNetLobby;
        sub = n = -1;
    }
    void Pump() {
        if (!net.IsActive()) return;
        net.ConnectToHost();
        // The receive waits for the host's next message: only when one is there.
        if (net.IsConnected() && net.Transport().HostReadable()) net.ReceiveAll();
        net.Flush();
    }
    GAME::NetworkGame net;
    bool sentBack = false;  // the session ended and went back to joining
    std::vector<int32_t> switches;
};

}  // namespace

// A switch the host's screens ask for and perform within one frame still
// reaches the clients.
TEST_F(NetworkMenusTest, AHostSwitchPerformedInItsFrameReachesTheClients) {
    uint16_t port = 0;
    HostUnlistedLobby("0", port);
    if (HasFatalFailure()) return;
    GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    ClientMachine bob(port, "Bob");
    ASSERT_TRUE(FramesUntil([&] {
        bob.Pump();
        return net.ClientCount() == 1 && Var("num") == "1";
    })) << Situation();
    manager->SwitchState(GAME::StateColorSelect);
    ASSERT_TRUE(FramesUntil([&] {
        bob.Pump();
        return CurrentId() == GAME::StateColorSelect &&
               std::find(bob.switches.begin(), bob.switches.end(), GAME::StateColorSelect) != bob.switches.end();
    })) << Situation()
        << ", the client heard of " << bob.switches.size() << " switches";
    net.Reset();
}

// The host removes a client from its lobby: the third item names the client
// Left and Right chose, Confirm removes it, the client hears the game ended.
TEST_F(NetworkMenusTest, TheHostRemovesAClientFromItsLobby) {
    uint16_t port = 0;
    HostUnlistedLobby("0", port);
    if (HasFatalFailure()) return;
    GAME::NetworkGame& net = GAME::NetworkGame::Instance();
    lobby->SetSelection(GAME::JoinNetGame::kItemRemove);
    Frame();
    EXPECT_EQ(Var("index"), "2");
    EXPECT_EQ(Var("remove"), "Remove a player");
    EXPECT_EQ(Var("removable"), "0");
    int item = GAME::JoinNetGame::kItemRemove;
    EXPECT_FALSE(lobby->Activate(item));

    ClientMachine bob(port, "Bob"), cid(port, "Cid");
    auto pumped = [&] {
        bob.Pump();
        cid.Pump();
    };
    ASSERT_TRUE(FramesUntil([&] {
        pumped();
        return net.ClientCount() == 2 && Var("num") == "2";
    })) << Situation();
    EXPECT_EQ(Var("remove"), "Remove Bob");
    EXPECT_EQ(Var("removable"), "1");
    // Left and Right choose, going round, and leave the countdown alone.
    const float countdown = lobby->Countdown();
    Press(NavCode::Right);
    pumped();
    EXPECT_EQ(Var("remove"), "Remove Cid");
    Press(NavCode::Right);
    pumped();
    EXPECT_EQ(Var("remove"), "Remove Bob");
    Press(NavCode::Left);
    pumped();
    EXPECT_EQ(Var("remove"), "Remove Cid");
    EXPECT_EQ(lobby->Countdown(), countdown);
    EXPECT_FALSE(lobby->CountdownActive());
    Press(NavCode::Confirm);
    ASSERT_TRUE(FramesUntil([&] {
        pumped();
        return cid.sentBack && net.ClientCount() == 1 && Var("num") == "1";
    })) << Situation();
    EXPECT_EQ(Var("client_1"), "Bob");
    EXPECT_EQ(Var("remove"), "Remove Bob");
    EXPECT_FALSE(bob.sentBack);
    EXPECT_EQ(CurrentId(), GAME::StateNetLobby);
}
