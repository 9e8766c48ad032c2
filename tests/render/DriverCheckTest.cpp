// The graphics-driver check: which renderers count as accelerated and what
// the program does about the others.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/DriverCheck.h"

namespace {

using Orvel::DriverVerdict;

// Known software rasterisers count as software, and so do an empty or null renderer name. A
// hardware name that also mentions LLVM must not count, so the check cannot rest on that word
// alone.
TEST(DriverCheck, SoftwareRenderersAreRecognised) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI Intel(R) HD Graphics; Software Rasterizer", true},
        {"GDI Generic", true},
        {"", true},
        {nullptr, true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Orvel::IsSoftwareRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "(null)");
}

// A hardware renderer with a working loader is Accelerated whatever the option says. A software
// renderer or a failed loader gives Ask, or Software when software GL is allowed. Without a
// context the verdict is Refuse, even when the option is set.
TEST(DriverCheck, VerdictsForContextLoaderRendererAndOption) {
    struct Case {
        bool context, loader;
        const char* renderer;
        bool allowSoftware;
        DriverVerdict verdict;
    };
    const Case cases[] = {
        {true, true, "NVIDIA GeForce", false, DriverVerdict::Accelerated},
        {true, true, "NVIDIA GeForce", true, DriverVerdict::Accelerated},
        {true, true, "llvmpipe (LLVM 15)", false, DriverVerdict::Ask},
        {true, true, "llvmpipe (LLVM 15)", true, DriverVerdict::Software},  // --allow-software-gl answers Yes
        {true, false, "NVIDIA GeForce", false, DriverVerdict::Ask},         // the loader failed
        {true, false, "NVIDIA GeForce", true, DriverVerdict::Software},
        {false, false, nullptr, true, DriverVerdict::Refuse},  // nothing to run on
    };
    for (const Case& c : cases)
        EXPECT_EQ(Orvel::CheckDriver(c.context, c.loader, c.renderer, c.allowSoftware), c.verdict)
            << c.context << c.loader << (c.renderer ? c.renderer : "") << c.allowSoftware;
}

// With a context the dialog asks whether to continue and embeds the given driver info. Without one
// it only tells the user to reinstall. The checks compare exact wording, so any change to the text
// must be made here as well.
TEST(DriverCheck, TheQuestionOnlyComesWithAContext) {
    Orvel::StringDynA text;
    Orvel::DriverDialogText(true, "\n\nOpenGL Info:\nRenderer: llvmpipe", text);
    EXPECT_TRUE(text.StartsWith("Your graphic-card's driver (or the hardware itself)\nis not properly installed"));
    // The info text goes after the introduction and is followed by a blank line and then the
    // question.
    EXPECT_NE(std::strstr(text.CStr(), "Renderer: llvmpipe\n\nTry running the game anyway"), nullptr);
    EXPECT_TRUE(text.EndsWith("(Hint: use Alt+F4 at any time to exit)"));
    Orvel::DriverDialogText(false, "", text);
    EXPECT_TRUE(text.EndsWith("Please (re)install the coresponding drivers, then try again."));
    EXPECT_STREQ(Orvel::kDriverDialogTitle, "Sorry, fatal error");
}

}  // namespace
