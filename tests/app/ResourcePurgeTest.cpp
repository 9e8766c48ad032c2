// What the frame loop asks of the resource registry: a state switch lets go
// of what nobody holds (after the next state entered when the old one keeps
// its media), a language change reloads the layouts and the fonts' glyphs,
// and "res.xml" is read at the first size.
#include <gtest/gtest.h>

#include <string>

#include "AppTestSupport.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/core/Locale.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"

using apptest::FakeClock;
using apptest::ResourceFolder;

namespace {

class Picture : public Orvel::ResourceObject {
public:
    static constexpr int kResourceKind = Orvel::ResourceFont;
    static int glyphReleases;
    static int loads;
    bool LoadResource(const Orvel::FileData&) override {
        ++loads;
        return true;
    }
    void ReleaseLanguageParts() override { ++glyphReleases; }
};
int Picture::glyphReleases = 0;
int Picture::loads = 0;

// Fetches the picture when entered and holds it while current.
class Screen : public Orvel::GameState {
public:
    Screen(uint32_t id, bool holds) : Orvel::GameState(id), holds(holds) {}
    bool Enter() override {
        if (holds) held = Orvel::Resources::Instance().GetByName<Picture>("pic");
        return Orvel::GameState::Enter();
    }
    void Leave() override {
        held.Reset();
        Orvel::GameState::Leave();
    }
    void ReloadLayouts(bool keep) override {
        ++reloads;
        Orvel::GameState::ReloadLayouts(keep);
    }
    bool holds;
    int reloads = 0;
    Orvel::SmartPointer<Picture> held;
};

class ResourcePurge : public ::testing::Test {
protected:
    void SetUp() override {
        Orvel::Resources::Destroy();
        Orvel::Resources::SetFactory(Orvel::ResourceFont, []() -> Orvel::ResourceObject* { return new Picture; });
        folder.Write("pic.ttf", "x");
        folder.Write("res.xml", "<res><fonts><item value=\"pic.ttf\"/></fonts></res>");
        folder.Write("locale_en.xml", "<locale><hello value=\"Hello\"/></locale>");
        folder.Write("locale_de.xml", "<locale><hello value=\"Hallo\"/></locale>");
        Orvel::Settings::Instance().Set("language", "en");
        manager = Orvel::GameManager::Create(&clock);
    }
    void TearDown() override {
        Orvel::GameManager::Destroy();
        Orvel::Resources::Destroy();
        Orvel::Resources::SetFactory(Orvel::ResourceFont, nullptr);
        Orvel::Settings::Instance().Set("language", "en");
        Orvel::LocaleManager::Instance().Clear();
    }
    void Frame() {
        clock.AdvanceSeconds(0.016);
        manager->Update();
        manager->Draw();
    }
    Orvel::ResourceObject* Loaded() {
        Orvel::Resource* r = Orvel::Resources::Instance().Find(Orvel::HashName("pic"));
        return r ? r->Object() : nullptr;
    }

    ResourceFolder folder;
    FakeClock clock;
    Orvel::GameManager* manager = nullptr;
};

TEST_F(ResourcePurge, ASwitchLetsGoOfWhatNobodyHoldsUnlessTheOldScreenKeepsItsMedia) {
    for (bool keepMedia : {false, true}) {
        SCOPED_TRACE(keepMedia ? "old screen keeps its media" : "plain switch");
        SetUp();
        Screen* first = new Screen(1, true);
        if (keepMedia) first->SetFlags(first->Flags() | Orvel::StateKeepMedia);
        manager->RegisterState(first);
        manager->RegisterState(new Screen(2, true));
        manager->RegisterState(new Screen(3, false));
        manager->SetDisplaySize(640, 480, 0.0f, 1.0f, 1.0f);  // reads res.xml
        Frame();
        ASSERT_NE(Loaded(), nullptr);
        const int loadsBefore = Picture::loads;
        // Screen 2 wants the same picture: with a plain switch it was let go
        // before screen 2 entered, and is loaded anew.
        manager->SwitchState(2);
        Frame();
        ASSERT_NE(Loaded(), nullptr);
        EXPECT_EQ(Picture::loads, loadsBefore + (keepMedia ? 0 : 1));
        // Screen 3 holds nothing: the picture goes.
        manager->SwitchState(3);
        Frame();
        EXPECT_EQ(Loaded(), nullptr);
        TearDown();
    }
    SetUp();
}

TEST_F(ResourcePurge, ALanguageChangeReloadsLayoutsAndReleasesGlyphs) {
    Screen* s = new Screen(1, true);
    manager->RegisterState(s);
    manager->SetDisplaySize(640, 480, 0.0f, 1.0f, 1.0f);
    Frame();
    EXPECT_STREQ(Orvel::LocaleManager::Instance().GetByKey("hello").CStr(), "Hello");
    const int reloads = s->reloads;
    const int releases = Picture::glyphReleases;
    Orvel::Settings::Instance().Set("language", "de");
    EXPECT_STREQ(Orvel::LocaleManager::Instance().GetByKey("hello").CStr(), "Hallo");
    Frame();
    EXPECT_EQ(s->reloads, reloads + 1);
    EXPECT_EQ(Picture::glyphReleases, releases + 1);
    Frame();
    EXPECT_EQ(s->reloads, reloads + 1);  // once per change
}

}  // namespace
