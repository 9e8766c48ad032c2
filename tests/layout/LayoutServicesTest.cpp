// What layouts ask of the program around them: a section that follows a
// song's clock while the song plays (and its own clock otherwise), and an
// item that opens a web address when it is clicked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/AudioOutput.h"
#include "engine/app/Clock.h"
#include "engine/app/GameHost.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/app/Tutorials.h"
#include "engine/core/PathBuilder.h"
#include "engine/layout/LayoutScene.h"

namespace {

using namespace Orvel;

class StillClock : public Clock {
public:
    int64_t Now() override { return 1; }
    int64_t Frequency() override { return 1000; }
    void Sleep(uint32_t) override {}
};

// Moves only by the frame limiter's sleeps.
class MovingClock : public Clock {
public:
    int64_t Now() override { return ticks; }
    int64_t Frequency() override { return 1000; }
    void Sleep(uint32_t ms) override { ticks += ms; }
    int64_t ticks = 1;
};

// Reports one song at a settable position.
class SongAt : public AudioOutput {
public:
    void LoadSound(NameId) override {}
    void PlaySound(NameId) override {}
    void StopAllSounds() override {}
    void PlayMusic(NameId) override {}
    void StopMusic() override {}
    bool MusicPlaying() const override { return playing; }
    void Update(float) override {}
    bool MusicPosition(NameId id, float& seconds) const override {
        if (!playing || id != HashName("tune")) return false;
        seconds = at;
        return true;
    }
    bool playing = false;
    float at = 0.0f;
};

TEST(LayoutMusicSync, TheSectionStandsWhereTheSongIs) {
    StillClock clock;
    GameManager* manager = GameManager::Create(&clock);
    SongAt song;
    manager->SetAudio(&song);
    std::unique_ptr<Layout_Scene> l(new Layout_Scene);
    ASSERT_TRUE(l->LoadFromText(R"(<layout><item id="a"><alpha value="1"/></item>
        <animation><sync_music id="tune" value="0.5"/>
          <item value="a"><key value="0"><position value="0,0"/></key><key value="10"><position value="100,0"/></key></item>
        </animation></layout>)",
                                "sync.xml", true));
    l->Start();
    auto x = [&] {
        Layout_AnimationItem* p = l->Running() ? l->Running()->FindPlaced(HashName("a")) : nullptr;
        return p ? p->current.Get(PropPosition)[0] : -1.0f;
    };
    struct Step {
        bool playing;
        float songAt;
        float expectedX;
    };
    // An update shows the layout's clock and then advances it by 0.1 s. Once
    // the section has run, it steps to the song's time plus the offset, and
    // waits while that is not later than its own time.
    const Step steps[] = {
        {true, 3.0f, 0.0f},    // the section has not run yet: its own clock (0 s)
        {false, 0.0f, 1.0f},   // still its own clock (0.1 s): no sync before it has a time
        {true, 3.0f, 35.0f},   // 3.0 + 0.5 s into the song
        {true, 7.5f, 80.0f},   // steps with the song
        {true, 7.0f, 80.0f},   // the song is behind the section: it waits
        {false, 7.5f, 80.0f},  // the song stopped (position 0): it waits
        {true, 7.6f, 81.0f},   // and goes on with the song
    };
    for (const Step& s : steps) {
        song.playing = s.playing;
        song.at = s.songAt;
        l->Update(0.1f, nullptr);
        EXPECT_NEAR(x(), s.expectedX, 0.01f) << s.playing << " " << s.songAt;
    }
    manager->SetAudio(nullptr);
    GameManager::Destroy();
}

// Records the addresses the layouts ask to open.
class UrlHost : public GameHost {
public:
    void RequestFullscreen(bool) override {}
    bool IsFullscreen() const override { return false; }
    void SetCursorMode(CursorMode) override {}
    bool OpenUrl(const char* url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// A placed item with an address (here from a variable) opens it when it is
// confirmed, and only then.
TEST(LayoutUrl, AClickedItemOpensItsAddress) {
    StillClock clock;
    GameManager* manager = GameManager::Create(&clock);
    UrlHost host;
    manager->SetHost(&host);
    std::unique_ptr<Layout_Scene> l(new Layout_Scene);
    ASSERT_TRUE(l->LoadFromText(R"(<layout><instant_input/>
        <item id="link"><url value="$address"/><size value="50,20"/><alpha value="1"/></item>
        <animation><focused_item value="link"/><item value="link"><clickable/><key value="0"/></item></animation></layout>)",
                                "url.xml", true));
    l->Start();
    l->SetVariableText("address", "https://example.org/credits");
    LayoutInput in;
    l->Update(0.1f, &in);
    EXPECT_TRUE(host.opened.empty());
    in.nav = NavCode::Confirm;
    l->Update(0.1f, &in);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], "https://example.org/credits");
    manager->SetHost(nullptr);
    GameManager::Destroy();
}

}  // namespace

// A tutorial points at the placed item that carries its "tutorial_id": the
// window sits next to it with the arrow at the item's edge; an id no visible
// item carries gives a centred window without arrow.
TEST(LayoutTutorialTarget, TheWindowPointsAtTheItemWithTheId) {
    RegisterLayoutEngine();
    PathBuilder::SetResourceFolderOverride(DETONAUT_SOURCE_DIR "/res");
    std::unique_ptr<Layout_Scene> screen(new Layout_Scene);
    ASSERT_TRUE(screen->LoadFromText(R"(<layout>
        <item id="box"><vertex_rect value="0,0,100,40"/><size value="100,40"/><alpha value="1"/></item>
        <animation>
          <item value="box"><tutorial_id value="bombs"/><key value="0"><position value="200,100"/></key></item>
          <item id="hidden" value="box"><tutorial_id value="gone"/><key value="0"><position value="0,0"/><alpha value="0"/></key></item>
        </animation></layout>)",
                                     "screen.xml", true));
    screen->Start();
    screen->Update(0.1f, nullptr);
    const struct {
        const char* target;
        bool arrow;
    } cases[] = {{"bombs", true}, {"gone", false}, {"nothing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // A manager with the screen the tutorial belongs to.
        Tutorials::Destroy();
        MovingClock clock;
        GameManager* manager = GameManager::Create(&clock);
        manager->RegisterState(new GameState(5));
        manager->Update();
        Tutorials& tutorials = Tutorials::Instance();
        auto made = std::make_unique<Tutorial_Item>();
        made->id = 1;
        made->stateId = 5;
        made->targetId = HashName(c.target);
        made->title = "Title";
        made->text = "Text";
        Tutorial_Item* item = tutorials.Add(std::move(made));
        ASSERT_NE(item, nullptr);
        tutorials.Queue(item, screen.get());
        LayoutInput in;
        tutorials.Update(0.1f, &in, screen.get());
        ASSERT_TRUE(tutorials.IsShowing());
        Layout* window = tutorials.Window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetVariable("tut_arrow_visible").ToInt(), c.arrow ? 1 : 0);
        if (c.arrow) {
            // Centred under the item, the arrow on its lower edge.
            EXPECT_NEAR(window->GetVariable("tut_arrow_x").ToFloat(), 250.0f, 0.5f);
            EXPECT_NEAR(window->GetVariable("tut_arrow_y").ToFloat(), 140.0f, 0.5f);
        }
        GameManager::Destroy();
        Tutorials::Destroy();
    }
    PathBuilder::SetResourceFolderOverride(nullptr);
}
