// Display sizes: the screen format, the virtual area, the size class, and the
// layouts reloaded only when format or class change.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "engine/app/DisplayMetrics.h"
#include "engine/core/DisplayFacts.h"

using apptest::FakeClock;
using apptest::Probe;

namespace {

struct SizeCase {
    int width, height;
    float scale;
    int appliedWidth, appliedHeight;
    int format;
    int sizeClass;
    float virtualWidth, virtualHeight;
};

const SizeCase kSizes[] = {
    {0, 0, 1.0f, 1, 1, Orvel::Format4x3, 0, 1.0f, 0.75f},
    {-20, 300, 1.0f, 1, 300, Orvel::Format4x3, 0, 1.0f, 0.75f},
    {1280, 720, 1.0f, 1280, 720, Orvel::Format16x9, 3, 1280.0f, 720.0f},
    {800, 600, 1.0f, 800, 600, Orvel::Format4x3, 1, 800.0f, 600.0f},
    // Ratio 1.5625: 16:10 is 0.0375 away, 3:2 0.0625.
    {1000, 640, 1.0f, 1000, 640, Orvel::Format16x10, 2, 1000.0f, 625.0f},
    {1920, 1000, 1.0f, 1920, 1000, Orvel::Format16x9, 3, 1000.0f * 16.0f / 9.0f, 1000.0f},
    {480, 320, 1.0f, 480, 320, Orvel::Format3x2, 0, 480.0f, 320.0f},
    {481, 400, 1.0f, 481, 400, Orvel::Format4x3, 1, 481.0f, 360.75f},
    {1024, 768, 1.0f, 1024, 768, Orvel::Format4x3, 2, 1024.0f, 768.0f},
    {1025, 300, 1.0f, 1025, 300, Orvel::Format16x9, 3, 300.0f * 16.0f / 9.0f, 300.0f},
    // A scale below 1 widens the ratio and enlarges the virtual area.
    {640, 480, 0.5f, 640, 480, Orvel::Format16x9, 1, 1280.0f, 720.0f},
    // Exactly between 4:3 (1.3333) and 3:2 (1.5): the first format wins the tie.
    {1700, 1200, 1.0f, 1700, 1200, Orvel::Format4x3, 3, 1600.0f, 1200.0f},
};

}  // namespace

class DisplaySize : public ::testing::Test {
protected:
    void SetUp() override { manager = Orvel::GameManager::Create(&clock); }
    void TearDown() override { Orvel::GameManager::Destroy(); }

    FakeClock clock;
    Orvel::GameManager* manager = nullptr;
};

TEST_F(DisplaySize, FormatVirtualAreaAndSizeClass) {
    const Orvel::DisplayMetrics& m = Orvel::DisplayMetrics::Instance();
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " scale " << c.scale);
        manager->SetDisplaySize(c.width, c.height, 0.0f, 1.0f, c.scale);
        EXPECT_EQ(manager->Width(), c.appliedWidth);
        EXPECT_EQ(manager->Height(), c.appliedHeight);
        EXPECT_EQ(m.width, c.appliedWidth);
        EXPECT_EQ(Orvel::DisplayFacts::Instance().surfaceWidth, c.appliedWidth);
        EXPECT_EQ(Orvel::DisplayFacts::Instance().surfaceHeight, c.appliedHeight);
        EXPECT_EQ(m.screenFormat, c.format);
        EXPECT_EQ(m.sizeClass, c.sizeClass);
        EXPECT_NEAR(m.virtualWidth, c.virtualWidth, 0.01f);
        EXPECT_NEAR(m.virtualHeight, c.virtualHeight, 0.01f);
    }
}

TEST_F(DisplaySize, StoresPixelScaleAndTheEngineWideAspect) {
    EXPECT_FLOAT_EQ(manager->PixelScale(), 7.0f);
    EXPECT_FLOAT_EQ(manager->AppliedDisplayAspect(), -1.0f);
    Orvel::SetDisplayAspect(Orvel::kDisplayAspectStretch);
    // The aspect argument is ignored in favour of the engine-wide value.
    manager->SetDisplaySize(800, 600, 1.25f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(manager->PixelScale(), 1.0f);
    EXPECT_FLOAT_EQ(manager->AppliedDisplayAspect(), -1.0f);
    Orvel::SetDisplayAspect(Orvel::kDisplayAspectNormal);
    manager->RefreshDisplaySize();
    EXPECT_FLOAT_EQ(manager->AppliedDisplayAspect(), 4.0f / 3.0f);
    EXPECT_EQ(manager->Width(), 800);
}

TEST_F(DisplaySize, ReloadsLayoutsOnlyWhenFormatOrClassChange) {
    Probe* probe = new Probe(3, nullptr);
    manager->RegisterState(probe);
    manager->Update();
    ASSERT_EQ(manager->Current(), probe);

    struct Step {
        int width, height;
        int reloads;  // total so far
    };
    const Step steps[] = {
        {800, 600, 1},                   // the first size always counts as a change
        {700, 525, 1},                   // same format, same class
        {1024, 768, 2},                  // class 1 -> 2
        {1000, 750, 2}, {1000, 640, 3},  // 4:3 -> 16:10
        {1000, 640, 3},
    };
    for (const Step& s : steps) {
        manager->SetDisplaySize(s.width, s.height, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(probe->reloads, s.reloads) << s.width << "x" << s.height;
        // Every size change reaches the current state.
        EXPECT_EQ(probe->resizeWidth, s.width);
        EXPECT_EQ(probe->resizeHeight, s.height);
    }
}
