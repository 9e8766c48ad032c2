#pragma once
// The graphics-driver check after the GL context is made: a software
// rasteriser, or an extension loader that fails, counts as no acceleration,
// and then the user is asked whether to run anyway (the command-line option
// --allow-software-gl answers Yes). Pure decisions and texts; the window layer
// shows the box.
#include "engine/core/TString.h"

namespace Orvel {

enum class DriverVerdict {
    Accelerated,  // run with every capability
    Software,     // run on what detection finds (the user said Yes)
    Ask,          // show the question
    Refuse,       // end the program
};

// A renderer name of a software rasteriser (Mesa's llvmpipe and softpipe,
// "Software Rasterizer", Windows' "GDI Generic"); a missing name counts too.
bool IsSoftwareRenderer(const char* renderer);

// contextMade: a GL context exists and is current; loaderOk: GLEW
// initialised; allowSoftware: the question is answered with Yes in advance.
DriverVerdict CheckDriver(bool contextMade, bool loaderOk, const char* renderer, bool allowSoftware);

extern const char* const kDriverDialogTitle;
extern const char* const kDriverDialogText;
extern const char* const kDriverDialogQuestion;

// The warning text: the fixed text, the GL info text, and the question when a
// context exists (only then is there something to run on).
void DriverDialogText(bool contextMade, const char* glInfo, StringDynA& out);

}  // namespace Orvel
