// The layout's file, variables, start and reload.
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "engine/app/Layout.h"

using apptest::ResourceFolder;

// Load resolves the bare name against the folder the ResourceFolder fixture writes into, and
// FileName reports back the exact string that was passed.
TEST(Layout, LoadReadsThroughTheResourceRoot) {
    ResourceFolder res;
    res.Write("layout_test.xml", "<layout><item name=\"a\"/></layout>");
    Orvel::Layout l;
    EXPECT_TRUE(l.Load("layout_test.xml"));
    EXPECT_TRUE(l.IsLoaded());
    EXPECT_STREQ(l.FileName().CStr(), "layout_test.xml");

    Orvel::Layout missing;
    // A variable is set before the failed load so that the count check below shows the failed load
    // also empties the variable table.
    missing.SetVariableText("kept", "x");
    EXPECT_FALSE(missing.Load("layout_missing.xml"));
    EXPECT_FALSE(missing.IsLoaded());
    // A failed load still leaves an empty layout that knows its file.
    EXPECT_STREQ(missing.FileName().CStr(), "layout_missing.xml");
    EXPECT_EQ(missing.VariableCount(), 0u);
    // Both an empty name and a null pointer are expected to return false rather than crash.
    EXPECT_FALSE(missing.Load(""));
    EXPECT_FALSE(missing.Load(nullptr));

    // A file that exists but holds no bytes still counts as a failed load.
    res.Write("layout_empty.xml", "");
    Orvel::Layout empty;
    EXPECT_FALSE(empty.Load("layout_empty.xml"));
}

TEST(Layout, VariablesAreFoundByIdAndCreatedEmpty) {
    Orvel::Layout l;
    // Asking for an unknown name creates the entry with empty text, which is why the count rises
    // from 0 to 1.
    EXPECT_TRUE(l.GetVariable("finished").IsEmpty());
    EXPECT_EQ(l.VariableCount(), 1u);
    // Empty text reads as the integer 0.
    EXPECT_EQ(l.VariableInt(Orvel::HashName("finished")), 0);
    EXPECT_TRUE(l.SetVariableText("finished", "1"));
    EXPECT_EQ(l.VariableInt(Orvel::HashName("finished")), 1);
    // SetVariableNumber stores decimal text, so -42 reads back as the string "-42".
    EXPECT_TRUE(l.SetVariableNumber("score", -42));
    EXPECT_STREQ(l.GetVariable(Orvel::HashName("score")).CStr(), "-42");
    // Reading by id does not need the name.
    EXPECT_TRUE(l.SetVariableText(Orvel::HashName("player_name"), "Ann"));
    EXPECT_STREQ(l.GetVariable("player_name").CStr(), "Ann");
    // The three entries are finished, score and player_name.
    EXPECT_EQ(l.VariableCount(), 3u);
}

TEST(Layout, VariableTableStopsAt256) {
    Orvel::Layout l;
    char name[32];
    // Names v0 to v299 are tried: v0 to v255 are stored, and every later set returns false once
    // the table holds 256.
    for (int i = 0; i < 300; ++i) {
        snprintf(name, sizeof(name), "v%d", i);
        const bool stored = l.SetVariableNumber(name, i);
        EXPECT_EQ(stored, i < 256) << i;
    }
    EXPECT_EQ(l.VariableCount(), 256u);
    // Every stored one is still found, in any order.
    for (int i = 255; i >= 0; i -= 7) {
        snprintf(name, sizeof(name), "v%d", i);
        EXPECT_EQ(l.VariableInt(Orvel::HashName(name)), i) << name;
    }
    // With the table full, an unknown name yields empty text without being added, so the count
    // stays at 256.
    EXPECT_TRUE(l.GetVariable("v299").IsEmpty());
    EXPECT_EQ(l.VariableCount(), 256u);
}

TEST(Layout, StartAndUpdateWithoutSections) {
    Orvel::Layout l;
    // Start works on a layout that was never loaded.
    l.Start();
    EXPECT_TRUE(l.IsStarted());
    EXPECT_FLOAT_EQ(l.GetClock(), 0.0f);
    // With no sections, Update(0.5) leaves the clock at 0.
    l.Update(0.5f);
    // Nothing runs, so nothing moves and nothing is drawn.
    EXPECT_FLOAT_EQ(l.GetClock(), 0.0f);
    EXPECT_FALSE(l.Draw());
}

TEST(Layout, ReloadKeepsVariablesOnlyWhenAsked) {
    ResourceFolder res;
    res.Write("layout_reload.xml", "<layout/>");
    Orvel::Layout l;
    ASSERT_TRUE(l.Load("layout_reload.xml"));
    l.SetVariableText("name", "Bo");
    // Fade, screen format and started state are set before reloading to see which of them carry
    // over.
    l.SetFade(0.25f);
    l.SetScreenFormat(true);
    l.Start();

    // Reload returns a new layout owned by the caller and leaves the original untouched, which is
    // why it can be reloaded again below.
    std::unique_ptr<Orvel::Layout> kept = l.Reload(true);
    EXPECT_TRUE(kept->IsLoaded());
    EXPECT_STREQ(kept->GetVariable("name").CStr(), "Bo");
    EXPECT_FLOAT_EQ(kept->Fade(), 0.25f);
    EXPECT_TRUE(kept->IsStarted());
    EXPECT_TRUE(kept->ScreenFormat());

    std::unique_ptr<Orvel::Layout> fresh = l.Reload(false);
    EXPECT_TRUE(fresh->IsLoaded());
    EXPECT_TRUE(fresh->GetVariable("name").IsEmpty());
    // Without keep, the fade is back at its default of 1.0.
    EXPECT_FLOAT_EQ(fresh->Fade(), 1.0f);
    EXPECT_FALSE(fresh->IsStarted());

    // The file went away: the reload is an empty layout of the same name.
    res.Remove("layout_reload.xml");
    // Unlike a direct failed Load, which empties the table, a kept reload of a missing file still
    // carries the old variables over.
    std::unique_ptr<Orvel::Layout> gone = l.Reload(true);
    EXPECT_FALSE(gone->IsLoaded());
    EXPECT_STREQ(gone->FileName().CStr(), "layout_reload.xml");
    EXPECT_STREQ(gone->GetVariable("name").CStr(), "Bo");
}
