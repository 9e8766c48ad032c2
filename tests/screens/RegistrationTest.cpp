// The game's screens as the program registers them: all seventeen in their
// order, the asset preparation entered by the first frame, the two message
// boxes only below the match, and a replay write's leftover removed at start.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/Clock.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "game/match/MatchTypes.h"
#include "game/match/Replay.h"
#include "game/screens/GameRegistration.h"
#include "game/screens/Setup.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace {

class StepClock : public Orvel::Clock {
public:
    int64_t Now() override { return ticks += 16000; }
    int64_t Frequency() override { return 1000000; }
    void Sleep(uint32_t ms) override { ticks += static_cast<int64_t>(ms) * 1000; }
    int64_t ticks = 1000000;
};

TEST(GameRegistration, SeventeenScreensInOrderAndTheFirstFrameEntersThePreparation) {
    const fixtures::TempFolder temp("registration");
    ASSERT_FALSE(temp.path.empty());
    const std::string& folder = temp.path;
    Orvel::PathBuilder::SetResourceFolderOverride(folder.c_str());
    Orvel::PathBuilder::SetDataFolderOverride((folder + "/DATA").c_str());
    Orvel::Settings::Instance().Set("fullscreen", "0");

    // A replay write cut short by a kill left its temporary file: it goes at
    // start; one of a process that still runs stays.
    Orvel::StringDynA lastReplay;
    GAME::Replay::LastReplayPath(lastReplay);
    fixtures::ChildProcess ended(fixtures::Command({"true"}));
    const pid_t child = ended.Pid();
    ASSERT_GT(child, 0) << ended.Problem();
    ASSERT_EQ(ended.Wait(), 0);
    const std::string stale = std::string(lastReplay.CStr()) + ".tmp" + std::to_string(child);
    const std::string live = std::string(lastReplay.CStr()) + ".tmp" + std::to_string(getppid());
    std::filesystem::create_directories(std::filesystem::path(stale).parent_path());
    std::ofstream(stale) << "detonaut-replay 1\nprog";
    std::ofstream(live) << "detonaut-replay 1\nprog";
    ASSERT_TRUE(std::filesystem::exists(stale));

    StepClock clock;
    Orvel::GameManager* manager = Orvel::GameManager::Create(&clock);
    GAME::RegisterGameStates(*manager);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    std::filesystem::remove(live);
    const int order[] = {GAME::StateSetup,       GAME::StateIntro,    GAME::StateMenu,        GAME::StateHostNetGame,
                         GAME::StateJoinNetGame, GAME::StateNetLobby, GAME::StateColorSelect, GAME::StatePlayerSelect,
                         GAME::StateLevelSelect, GAME::StateInGame,   GAME::StateVictory,     GAME::StateOptions,
                         GAME::StateControls,    GAME::StateBye,      GAME::StateCredits,     GAME::StateExtrasInfo,
                         GAME::StateError};
    ASSERT_EQ(manager->Count(), sizeof(order) / sizeof(order[0]));
    for (uint32_t i = 0; i < manager->Count(); ++i) EXPECT_EQ(static_cast<int>(manager->At(i)->Id()), order[i]) << i;
    // The messages of a round live below the match only.
    EXPECT_EQ(manager->Find(GAME::StateDraw), nullptr);
    EXPECT_EQ(manager->Find(GAME::StateResult), nullptr);
    Orvel::GameState* match = manager->Find(GAME::StateInGame);
    ASSERT_NE(match, nullptr);
    EXPECT_NE(match->SubStates().Find(GAME::StateDraw), nullptr);
    EXPECT_NE(match->SubStates().Find(GAME::StateResult), nullptr);

    // The first frame enters the asset preparation; without a DATA folder it
    // leads to the error screen with a message that names the folder.
    manager->Update();
    ASSERT_NE(manager->Current(), nullptr);
    EXPECT_EQ(static_cast<int>(manager->Current()->Id()), GAME::StateSetup);
    for (int i = 0; i < 200 && static_cast<int>(manager->Current()->Id()) != GAME::StateError; ++i) manager->Update();
    EXPECT_EQ(static_cast<int>(manager->Current()->Id()), GAME::StateError);
    EXPECT_NE(std::string(GAME::LastErrorMessage().CStr()).find("DATA"), std::string::npos)
        << GAME::LastErrorMessage().CStr();

    Orvel::GameManager::Destroy();
    Orvel::PathBuilder::SetResourceFolderOverride(nullptr);
    Orvel::PathBuilder::SetDataFolderOverride(nullptr);
}

}  // namespace
