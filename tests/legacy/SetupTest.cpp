// The asset preparation screen on a real free data set, driven frame by frame
// through the game manager: conversion with its percentages, the marker, the
// data set's total, pre-caching, and the ways it ends on the error screen.
#include <gtest/gtest.h>

#include <filesystem>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "AnimTestSupport.h"
#include "engine/app/Clock.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/app/Layout.h"
#include "engine/core/Settings.h"
#include "game/legacy/Animations.h"
#include "game/legacy/DataCheck.h"
#include "game/match/MatchTypes.h"
#include "game/screens/Setup.h"

using AnimTest::ResourceRoot;
namespace fs = std::filesystem;

namespace {

class HandClock : public Orvel::Clock {
public:
    int64_t Now() override { return ticks; }
    int64_t Frequency() override { return 1000000; }
    void Sleep(uint32_t ms) override { ticks += static_cast<int64_t>(ms) * 1000; }
    int64_t ticks = 1000000;
};

// Stands for the intro and the error screen: only its id matters.
class Target : public Orvel::GameState {
public:
    explicit Target(uint32_t id) : Orvel::GameState(id) {}
};

}  // namespace

class SetupScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(testassets::FreeDataFolder().empty());
        root.reset(new ResourceRoot);
        root->CopyProgramXml();
        Orvel::PathBuilder::SetDataFolderOverride(testassets::FreeDataFolder().c_str());
        GAME::SetLastErrorMessage("");
    }
    void TearDown() override {
        Orvel::GameManager::Destroy();
        GAME::Animations::Reset();
        Orvel::Settings::Instance().Set(GAME::AcceptedTotals::kSettingName, "");
        Orvel::PathBuilder::SetDataFolderOverride("");
        root.reset();
    }

    // A fresh manager with the preparation screen (made now, as the game
    // registers it), the intro and the error screen.
    GAME::Setup* Start() {
        manager = Orvel::GameManager::Create(&clock);
        GAME::Setup* s = new GAME::Setup;
        manager->RegisterState(s);
        manager->RegisterState(new Target(GAME::StateIntro));
        manager->RegisterState(new Target(GAME::StateError));
        return s;
    }
    void Frame() {
        clock.ticks += 50000;
        manager->Update();
        manager->Draw();
    }
    int CurrentId() const { return manager->Current() ? static_cast<int>(manager->Current()->Id()) : -1; }
    // Runs until another screen is current (at most `limit` frames); the
    // percentage text after each converted container is kept by count.
    void RunToEnd(GAME::Setup* s, int limit = 600) {
        for (int i = 0; i < limit && (CurrentId() == -1 || CurrentId() == GAME::StateSetup); ++i) {
            const uint32_t before = s->Converted();
            Frame();
            if (s->Converted() != before && manager->Current() == s)
                percentAfter[s->Converted()] = s->GetLayout(Orvel::LayoutMain)->GetVariable("percent_text").CStr();
        }
    }
    // A copy of the free set as the game's own DATA folder, to be changed.
    std::string OwnData() {
        const std::string data = root->root + "DATA";
        EXPECT_TRUE(AnimTest::CopyFreeSet(data));
        Orvel::PathBuilder::SetDataFolderOverride("");
        return data;
    }

    std::unique_ptr<ResourceRoot> root;
    HandClock clock;
    Orvel::GameManager* manager = nullptr;
    std::map<uint32_t, std::string> percentAfter;
};

TEST_F(SetupScreen, ConvertsTheFreeSetMarksItAcceptsItsTotalAndPrecaches) {
    root->WriteText("sprites/OLD.PNG", "left from an unfinished run");
    fs::create_directories(root->root + "sprites/keep");
    root->WriteText("sprites/keep/file", "sub-folders stay");
    GAME::Setup* s = Start();
    EXPECT_FALSE(LegacyTest::Exists(root->root + "sprites/OLD.PNG"));
    EXPECT_TRUE(LegacyTest::Exists(root->root + "sprites/keep/file"));
    EXPECT_EQ(s->SpriteFolderPath(), Orvel::StringDynA((root->root + "sprites/").c_str()));

    RunToEnd(s);
    EXPECT_EQ(CurrentId(), GAME::StateIntro);
    EXPECT_TRUE(GAME::LastErrorMessage().IsEmpty());
    const uint32_t n = static_cast<uint32_t>(testassets::FreeDataSummary().containers);
    ASSERT_EQ(s->FileCount(), n);
    EXPECT_EQ(s->Converted(), n);
    EXPECT_EQ(percentAfter[1], "0 %");
    EXPECT_EQ(percentAfter[50], std::to_string(50 * 100 / n) + " %");
    EXPECT_EQ(percentAfter[n], "100 %");
    EXPECT_EQ(s->Total(), GAME::kFreeDataTotal);
    EXPECT_EQ(s->Precached(), 51u);

    // The marker holds its own path; the pictures are there.
    const std::vector<uint8_t> marker = LegacyTest::ReadBytes(root->root + "sprites/3");
    EXPECT_EQ(std::string(marker.begin(), marker.end()), root->root + "sprites/3");
    EXPECT_TRUE(LegacyTest::Exists(root->root + "sprites/WALKS00.PNG"));
    ASSERT_TRUE(GAME::Animations::Exists());
    for (int i = 0; i < GAME::Animations::kCount; ++i) EXPECT_TRUE(GAME::Animations::Instance().IsLoaded(i)) << i;
    EXPECT_TRUE(GAME::LastErrorMessage().IsEmpty());
}

TEST_F(SetupScreen, AnimationsLoadedWhileTheContextWasLostAreDroppedOnLeaving) {
    GAME::Setup* s = Start();
    s->ContextLost();  // before the conversion: the marker step forgives it
    RunToEnd(s);
    ASSERT_EQ(CurrentId(), GAME::StateIntro);
    EXPECT_TRUE(GAME::Animations::Exists());

    GAME::Animations::Reset();
    Orvel::GameManager::Destroy();
    s = Start();
    for (int i = 0; i < 600 && s->Step() != 4; ++i) Frame();
    ASSERT_EQ(s->Step(), 4);
    s->ContextLost();
    RunToEnd(s);
    EXPECT_EQ(CurrentId(), GAME::StateIntro);
    EXPECT_FALSE(GAME::Animations::Exists());
}

TEST_F(SetupScreen, AnUnknownTotalEndsOnTheErrorScreenUnlessItIsAccepted) {
    const std::string data = OwnData();
    // Two more bytes of sound: every picture is the same, the total is not.
    FILE* f = std::fopen((data + "/SOUND/DIE1.RSS").c_str(), "ab");
    ASSERT_TRUE(f);
    std::fputc(0, f);
    std::fputc(0, f);
    std::fclose(f);
    const uint32_t changed = GAME::kFreeDataTotal + 2;
    const std::string number = std::to_string(changed);

    enum Accept { None, BySetting, ByFile };
    for (Accept how : {None, BySetting, ByFile}) {
        SCOPED_TRACE(how);
        Orvel::GameManager::Destroy();
        Orvel::Settings::Instance().Set(GAME::AcceptedTotals::kSettingName,
                                        how == BySetting ? ("12, " + number).c_str() : "");
        if (how == ByFile)
            root->WriteText("accepted_totals.txt", "# totals\n1\n" + number + "\n");
        else
            std::remove((root->root + "accepted_totals.txt").c_str());
        GAME::SetLastErrorMessage("");
        GAME::Setup* s = Start();
        RunToEnd(s);
        EXPECT_EQ(s->Total(), changed);
        if (how == None) {
            EXPECT_EQ(CurrentId(), GAME::StateError);
            EXPECT_EQ(s->Step(), 5);
            EXPECT_FALSE(LegacyTest::Exists(root->root + "sprites/3"));
            const std::string message = GAME::LastErrorMessage().CStr();
            EXPECT_NE(message.find("total " + number), std::string::npos) << message;
            EXPECT_NE(message.find("accepted_totals.txt"), std::string::npos) << message;
            EXPECT_NE(message.find("accepted_data_totals"), std::string::npos) << message;
        } else {
            EXPECT_EQ(CurrentId(), GAME::StateIntro);
            EXPECT_TRUE(LegacyTest::Exists(root->root + "sprites/3"));
            EXPECT_TRUE(GAME::LastErrorMessage().IsEmpty());
        }
    }
}

TEST_F(SetupScreen, ADamagedContainerIsNamedAndItsTotalNotOffered) {
    const std::string data = OwnData();
    // Cut short, the container does not read, and the total changes with it.
    std::filesystem::resize_file(data + "/ANI/BOMB.ANI", 100);
    GAME::Setup* s = Start();
    RunToEnd(s);
    EXPECT_EQ(CurrentId(), GAME::StateError);
    EXPECT_FALSE(LegacyTest::Exists(root->root + "sprites/3"));
    const std::string message = GAME::LastErrorMessage().CStr();
    EXPECT_NE(message.find("ANI/BOMB.ANI cannot be read"), std::string::npos) << message;
    EXPECT_NE(message.find("1 of " + std::to_string(s->FileCount())), std::string::npos) << message;
    EXPECT_EQ(message.find("accepted_totals.txt"), std::string::npos) << "accepting it would accept the damage";
}

TEST_F(SetupScreen, PercentagesCountWholeFilesOfTwoHundred) {
    const std::string data = OwnData();
    for (int i = 0; i < 99; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/ANI/ZZ%03d.ANI", i);
        fs::copy_file(data + "/ANI/BOMB.ANI", data + name);
    }
    GAME::Setup* s = Start();
    RunToEnd(s);
    ASSERT_EQ(s->FileCount(), 200u);
    EXPECT_EQ(percentAfter[1], "0 %");
    EXPECT_EQ(percentAfter[2], "1 %");
    EXPECT_EQ(percentAfter[100], "50 %");
    EXPECT_EQ(percentAfter[200], "100 %");
}

TEST_F(SetupScreen, FewerThan96ContainersEndOnTheErrorScreenAtOnce) {
    const std::string data = OwnData();
    std::vector<std::string> names = FreeData::ListFiles(data + "/ANI");
    for (size_t i = 95; i < names.size(); ++i) fs::remove(data + "/ANI/" + names[i]);
    GAME::Setup* s = Start();
    RunToEnd(s);
    EXPECT_EQ(CurrentId(), GAME::StateError);
    EXPECT_EQ(s->FileCount(), 95u);
    EXPECT_EQ(s->Converted(), 0u);
    const std::string message = GAME::LastErrorMessage().CStr();
    EXPECT_NE(message.find("95"), std::string::npos) << message;
    EXPECT_NE(message.find("96"), std::string::npos) << message;

    // No folder at all: missing, with the way to a free set.
    fs::remove_all(data + "/ANI");
    Orvel::GameManager::Destroy();
    s = Start();
    RunToEnd(s);
    EXPECT_EQ(CurrentId(), GAME::StateError);
    EXPECT_NE(std::string(GAME::LastErrorMessage().CStr()).find("make_free_data"), std::string::npos);

    // Something there that cannot be read as a folder says why, not "holds 0".
    std::ofstream(data + "/ANI") << "not a folder";
    Orvel::GameManager::Destroy();
    s = Start();
    RunToEnd(s);
    EXPECT_EQ(CurrentId(), GAME::StateError);
    const std::string unreadable = GAME::LastErrorMessage().CStr();
    EXPECT_NE(unreadable.find("cannot be read"), std::string::npos) << unreadable;
    EXPECT_NE(unreadable.find(std::strerror(ENOTDIR)), std::string::npos) << unreadable;
    EXPECT_EQ(unreadable.find("holds"), std::string::npos) << unreadable;
}

TEST_F(SetupScreen, TheMarkerKeepsTheSpritesAndItsAbsenceClearsThem) {
    struct Case {
        bool marker;
        bool kept;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.marker);
        Orvel::GameManager::Destroy();
        root->WriteText("sprites/MINE.PNG", "a picture of an earlier run");
        if (c.marker)
            root->WriteText("sprites/3", "marker");
        else
            std::remove((root->root + "sprites/3").c_str());
        Start();
        EXPECT_EQ(LegacyTest::Exists(root->root + "sprites/MINE.PNG"), c.kept);
        EXPECT_EQ(LegacyTest::Exists(root->root + "sprites/3"), c.marker);
    }
}

// A kill while a picture was being written again left its temporary file:
// the next start removes it, whichever writer named it.
TEST_F(SetupScreen, OrphanTemporaryPicturesAreRemovedAtStart) {
    GAME::Setup* first = Start();
    RunToEnd(first);
    ASSERT_EQ(CurrentId(), GAME::StateIntro);
    Orvel::GameManager::Destroy();
    const std::string beyondEveryPid = std::to_string(INT_MAX);
    const std::string leftovers[] = {"sprites/BOMB.PNG.tmp" + beyondEveryPid, "sprites/BOMB.PNG.tmpQ7xk2A"};
    for (const std::string& name : leftovers) root->WriteText(name, "half a picture");
    root->WriteText("sprites/MINE.PNG.keep", "not a temporary file");
    GAME::Setup* s = Start();
    RunToEnd(s);
    EXPECT_EQ(CurrentId(), GAME::StateIntro);
    for (const std::string& name : leftovers) EXPECT_FALSE(LegacyTest::Exists(root->root + name)) << name;
    EXPECT_TRUE(LegacyTest::Exists(root->root + "sprites/MINE.PNG.keep"));
}

// The program goes on to the error screen, which names the folder; what is
// in the way is left alone.
TEST_F(SetupScreen, ASpriteFolderThatCannotBeMadeLeadsToTheErrorScreen) {
    fs::remove_all(root->root + "sprites");
    root->WriteText("sprites", "a file where the folder should be");
    GAME::Setup* s = Start();
    RunToEnd(s);
    EXPECT_EQ(CurrentId(), GAME::StateError);
    const std::string message = GAME::LastErrorMessage().CStr();
    EXPECT_NE(message.find(root->root + "sprites/"), std::string::npos) << message;
    EXPECT_NE(message.find("cannot create"), std::string::npos) << message;
    // It says what is in the way, not that the user lacks write access.
    EXPECT_NE(message.find(": " + root->root + "sprites is a file, not a folder"), std::string::npos) << message;
    EXPECT_EQ(message.find("write access"), std::string::npos) << message;
    EXPECT_EQ(s->Converted(), 0u);
    EXPECT_EQ(LegacyTest::ReadBytes(root->root + "sprites").size(), 33u);
}
