#pragma once
// detonaut --layout FILE: one layout file shown alone in the game's window
// with the program's resources, so a screen can be looked at while it is
// designed. Variables given with --var are set before the layout starts; the
// layout clock moves by a fixed step per update, so frame N always shows the
// same moment of the layout.
#include "engine/core/TString.h"

struct CommandLine;

namespace LayoutViewer {

constexpr float kStep = 1.0f / 60.0f;  // layout seconds per update

// Splits "name=value"; false when there is no "=" or the name is empty.
bool SplitVariable(const char* text, Orvel::StringDynA& name, Orvel::StringDynA& value);

// Shows cmd.layoutFile with cmd.variables set, with the window options of the
// command line, until the window is closed or the screenshot frame was
// saved. Returns the process exit code (1 when the layout cannot be read).
int Run(const CommandLine& cmd);

}  // namespace LayoutViewer
