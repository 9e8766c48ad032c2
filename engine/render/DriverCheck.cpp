/*
 * Decides, once GL context creation has been tried, whether the game runs accelerated, runs on
 * software rendering, asks the user or stops. It also builds the warning text that the window
 * layer shows. CheckDriver relies on IsSoftwareRenderer, and DriverDialogText only joins the fixed
 * strings.
 */
#include "DriverCheck.h"

#include <cstring>

namespace Orvel {

const char* const kDriverDialogTitle = "Sorry, fatal error";
const char* const kDriverDialogText =
    "Your graphic-card's driver (or the hardware itself)\nis not properly installed or too old.\n"
    "OpenGL hardware acceleration is not available.\nMinimum game requirements not met.\n"
    "Please (re)install the coresponding drivers, then try again.";
const char* const kDriverDialogQuestion =
    "\n\nTry running the game anyway although it will most likely run very slowly and probably also with "
    "corrupt graphics output?\n(Hint: use Alt+F4 at any time to exit)";

bool IsSoftwareRenderer(const char* renderer) {
    // A null or empty renderer name counts as software, so a driver that reports no name never
    // passes as accelerated.
    if (!renderer || !*renderer) return true;
    // Matching is by substring, so a renderer name such as "llvmpipe (LLVM ...)" counts as
    // software.
    static const char* const kNames[] = {"llvmpipe", "softpipe", "Software Rasterizer", "GDI Generic"};
    for (const char* name : kNames)
        if (std::strstr(renderer, name)) return true;
    return false;
}

// The order of the checks matters. Without a context the verdict is Refuse even with
// allowSoftware. A failed loader or a software renderer gives Software or Ask.
DriverVerdict CheckDriver(bool contextMade, bool loaderOk, const char* renderer, bool allowSoftware) {
    if (!contextMade) return DriverVerdict::Refuse;
    if (loaderOk && !IsSoftwareRenderer(renderer)) return DriverVerdict::Accelerated;
    return allowSoftware ? DriverVerdict::Software : DriverVerdict::Ask;
}

void DriverDialogText(bool contextMade, const char* glInfo, StringDynA& out) {
    out.Set(kDriverDialogText);
    if (glInfo) out.Append(glInfo);
    if (contextMade) out.Append(kDriverDialogQuestion);
}

}  // namespace Orvel
