// A file the game cannot start without is missing or damaged: the frame
// loop stops running the screens, shows a notice naming the file (through
// the renderer), puts it into the window's title and on standard error, and
// ends after a key or ten seconds of its time with its own exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "engine/app/FrameRenderer.h"
#include "engine/app/GameHost.h"
#include "engine/core/Resources.h"

using apptest::FakeClock;
using apptest::Probe;
using apptest::ResourceFolder;

namespace {

class TitleHost : public Orvel::GameHost {
public:
    void RequestFullscreen(bool) override {}
    bool IsFullscreen() const override { return false; }
    void SetCursorMode(Orvel::CursorMode) override {}
    void ShowStartProblem(const char* why) override { titles.push_back(why); }
    std::vector<std::string> titles;
};

class NoticeRenderer : public Orvel::FrameRenderer {
public:
    void ClearFrame() override { calls.push_back("clear"); }
    void CountFrame() override { calls.push_back("count"); }
    void PresentFrame() override { calls.push_back("present"); }
    void ApplyDisplay(float) override {}
    void ApplyStateViewport(float, bool) override {}
    void DrawNotice(const char* text) override {
        calls.push_back("notice");
        notice = text;
    }
    std::vector<std::string> calls;
    std::string notice;
};

class CannotStart : public ::testing::Test {
protected:
    void SetUp() override {
        Orvel::Resources::Destroy();
        // Not a resource list at all.
        res.Write("res.xml", "\x89PNG not a list");
        ::testing::internal::CaptureStderr();
        Orvel::Resources::Instance().LoadDefinitions();
        ::testing::internal::GetCapturedStderr();
        manager = Orvel::GameManager::Create(&clock);
        manager->SetHost(&host);
        manager->SetRenderer(&renderer);
        screen = new Probe(1, &log);
        screen->logUpdates = true;
        manager->RegisterState(screen);
        Frame();
    }
    void TearDown() override {
        manager->SetRenderer(nullptr);
        manager->SetHost(nullptr);
        Orvel::GameManager::Destroy();
        Orvel::Resources::Destroy();
    }
    void Frame(double seconds = 0.05) {
        clock.AdvanceSeconds(seconds);
        manager->Update();
        manager->Draw();
    }
    // A screen asks for its font, which the damaged list does not declare;
    // the next frame is the notice's first. Its standard error is returned.
    std::string AskForAFont() {
        EXPECT_EQ(Orvel::Resources::Instance().GetObject(Orvel::HashName("menu_font"), Orvel::ResourceFont), nullptr);
        ::testing::internal::CaptureStderr();
        log.clear();
        renderer.calls.clear();
        Frame();
        return ::testing::internal::GetCapturedStderr();
    }

    ResourceFolder res;
    FakeClock clock;
    TitleHost host;
    NoticeRenderer renderer;
    std::vector<std::string> log;
    Probe* screen = nullptr;
    Orvel::GameManager* manager = nullptr;
};

}  // namespace

TEST_F(CannotStart, TheNoticeNamesTheListAndOnlyItShows) {
    // Until a font is missing the screens run as ever.
    EXPECT_FALSE(manager->CannotStart());
    EXPECT_EQ(manager->ExitCode(), 0);
    EXPECT_TRUE(host.titles.empty());
    const std::string err = AskForAFont();
    ASSERT_TRUE(manager->CannotStart());
    EXPECT_EQ(manager->ExitCode(), Orvel::GameManager::kCannotStartExitCode);
    EXPECT_NE(err.find("the game cannot start: " + res.Path() +
                       "/res.xml is damaged (it holds no elements); "
                       "install the game again"),
              std::string::npos)
        << err;
    ASSERT_EQ(host.titles.size(), 1u);
    EXPECT_EQ(host.titles[0], "res.xml is damaged (it holds no elements)");
    // Only the notice is drawn, and the screen is updated no more.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"clear", "notice", "present"}));
    EXPECT_NE(renderer.notice.find("res.xml is damaged"), std::string::npos) << renderer.notice;
    EXPECT_TRUE(log.empty());
    Frame();
    EXPECT_TRUE(log.empty());
    // Said once.
    EXPECT_EQ(host.titles.size(), 1u);
}

TEST_F(CannotStart, AKeyOrTenSecondsEndTheProgram) {
    using Orvel::GameManager;
    const struct {
        const char* what;
        double keyAt;  // seconds after the notice came up; negative: none
        double endsBy;
    } cases[] = {
        {"a key at once is taken for one pressed before", 0.0, GameManager::kCannotStartSeconds},
        {"a key once the notice is up", 1.0, 1.0},
        {"no key", -1.0, GameManager::kCannotStartSeconds},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh manager for each (the first is the fixture's own).
        if (!first) SetUp();
        first = false;
        AskForAFont();
        ASSERT_TRUE(manager->CannotStart());
        double shown = 0.0;
        bool pressed = false;
        // Frames of 0.05 s until the end (or well past when it should have come).
        while (manager->IsRunning() && shown < c.endsBy + 1.0) {
            if (!pressed && c.keyAt >= 0.0 && shown >= c.keyAt) {
                manager->SetKeyPressed();
                pressed = true;
            }
            Frame();
            shown += 0.05;
            if (shown < c.endsBy - 0.1) {
                ASSERT_TRUE(manager->IsRunning()) << "ended after " << shown << " s";
            }
        }
        EXPECT_FALSE(manager->IsRunning());
        EXPECT_LE(shown, c.endsBy + 0.2);
        // Saved and left as a quit does; the code still says why.
        EXPECT_EQ(manager->Current(), nullptr);
        EXPECT_EQ(manager->ExitCode(), GameManager::kCannotStartExitCode);
    }
}
