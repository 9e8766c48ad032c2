// A running layout rebuilt from its file (a language or window size change)
// goes on exactly where it was: every placed item of the running section at
// the same place, size, alpha and text as in the layout it replaces.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/PathBuilder.h"
#include "engine/layout/LayoutScene.h"
#include "layout/LayoutTestSupport.h"
#include "support/TestFiles.h"

using namespace Orvel;

namespace {

// A layout file of the test's own; gone with the test.
class LayoutFile {
public:
    explicit LayoutFile(const char* text) : path(folder / "layout.xml") {
        EXPECT_FALSE(folder.path.empty());
        std::ofstream(path) << text;
    }

private:
    const fixtures::TempFolder folder{"reload"};

public:
    const std::string path;
};

using layouttest::StepTo;

// Every placed item of the running section as the two layouts have it.
void ExpectSameItems(Layout_Scene& was, Layout_Scene& now, const char* when) {
    ASSERT_NE(was.Running(), nullptr) << when;
    ASSERT_NE(now.Running(), nullptr) << when;
    EXPECT_EQ(was.Running()->id, now.Running()->id) << when;
    ASSERT_EQ(was.Running()->Count(), now.Running()->Count()) << when;
    for (uint32_t i = 0; i < was.Running()->Count(); ++i) {
        const Layout_AnimationItem* a = was.Running()->At(i);
        const Layout_AnimationItem* b = now.Running()->FindPlaced(a->id);
        ASSERT_NE(b, nullptr) << when;
        SCOPED_TRACE(std::string(when) + ", item " + std::to_string(i));
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(a->box[k], b->box[k], 1e-3f);
        EXPECT_NEAR(a->current.Scalar(PropAlpha) * a->parentAlpha, b->current.Scalar(PropAlpha) * b->parentAlpha,
                    1e-4f);
        ASSERT_EQ(a->item == nullptr, b->item == nullptr);
        if (a->item) {
            EXPECT_STREQ(a->item->text.CStr(), b->item->text.CStr());
        }
    }
}

TEST(LayoutReload, ARunningLayoutGoesOnWhereItWas) {
    // Items with a size of their own and none, a text from a variable, a
    // roll that moves over 30 s, a fade-in and a group whose children follow it.
    LayoutFile file(R"(<layout><coords value="0,0,640,480"/>
        <item id="panel"><size value="200,100"/><alpha value="1"/></item>
        <item id="label"><text value="$phase_text"/><size value="300,20"/><alpha value="1"/></item>
        <group id="roll"><item id="line"><position value="0,40"/><size value="640,24"/><alpha value="1"/></item></group>
        <animation id="main">
          <item value="panel"><key value="0"><position value="70,222"/><alpha value="0"/></key><key value="0.25"><alpha value="1"/></key></item>
          <item value="label"><key value="0"><position value="100,236"/></key></item>
          <item value="roll">
            <key value="0"><position value="0,436"/><alpha value="0"/></key>
            <key value="0.3"><position value="0,426"/><alpha value="1"/></key>
            <key value="30"><position value="0,-594"/></key>
          </item>
        </animation>
        <animation id="other"><item value="panel"><key value="0"><position value="5,5"/></key></item></animation>
      </layout>)");
    Layout_Scene l;
    ASSERT_TRUE(l.Load(file.path.c_str(), RootNone));
    l.Start();
    l.SetVariableText("phase_text", "Converting");
    for (float t : {0.1f, 3.0f, 12.5f}) {
        StepTo(l, t);
        std::unique_ptr<Layout> fresh(l.Reload(true));
        Layout_Scene& f = *static_cast<Layout_Scene*>(fresh.get());
        const std::string when = "reloaded at " + std::to_string(t) + " s";
        ExpectSameItems(l, f, when.c_str());
        EXPECT_STREQ(f.GetVariable("phase_text").CStr(), "Converting") << when;
        // And they go on alike.
        l.Update(0.5f, nullptr);
        f.Update(0.5f, nullptr);
        ExpectSameItems(l, f, (when + ", half a second on").c_str());
    }
}

TEST(LayoutReload, AFocusMarkerNamingALaterItemKeepsIt) {
    LayoutFile file(R"(<layout>
        <item id="marker"><size value="10,10"/><alpha value="1"/></item>
        <item id="entry"><size value="10,10"/><alpha value="1"/></item>
        <animation id="main">
          <item value="marker"><focus_item value="entry"/><key value="0"/></item>
          <item value="entry"><key value="0"/></item>
        </animation>
      </layout>)");
    Layout_Scene l;
    ASSERT_TRUE(l.Load(file.path.c_str(), RootNone));
    l.Start();
    StepTo(l, 1.0f);
    const Layout_AnimationItem* marker = l.Running()->FindPlaced(HashName("marker"));
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(marker->focusItem, nullptr);
    std::unique_ptr<Layout> fresh(l.Reload(true));
    Layout_Scene& f = *static_cast<Layout_Scene*>(fresh.get());
    const Layout_AnimationItem* again = f.Running()->FindPlaced(HashName("marker"));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->focusItem, nullptr);
    EXPECT_EQ(again->focusItem->id, HashName("entry"));
}

}  // namespace
