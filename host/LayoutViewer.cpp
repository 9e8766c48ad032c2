#include "LayoutViewer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "CommandLine.h"
#include "HostWindow.h"
#include "Simulate.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/app/Layout.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/layout/LayoutScene.h"

namespace LayoutViewer {

namespace {

// The file as given, or else a file of that name in the resource folder, so
// "--layout layout_menu.xml" shows the program's own screen.
Orvel::StringDynA LayoutPath(const Orvel::StringDynA& given) {
    if (Orvel::FileReadable(given.CStr()) || given.Contains('/')) return given;
    Orvel::StringDynA inResources(Orvel::PathBuilder::Instance().Build(given.CStr(), Orvel::RootResources));
    return Orvel::FileReadable(inResources.CStr()) ? inResources : given;
}

// The only screen of the run: the layout in its main slot, moved by a fixed
// step per update instead of the frame clock.
class ViewerState : public Orvel::GameState {
public:
    explicit ViewerState(const CommandLine& cmd) : GameState(1), cmd(cmd) {}

    bool Enter() override {
        Orvel::RegisterLayoutEngine();
        std::unique_ptr<Orvel::Layout> layout = Orvel::Layout::Create();
        if (!layout->Load(LayoutPath(cmd.layoutFile).CStr(), Orvel::RootNone)) {
            // Read once already before the window opened: the file changed meanwhile.
            why = layout->LoadError();
            failed = true;
            return false;
        }
        Orvel::StringDynA name, value;
        for (const Orvel::StringDynA* v : cmd.variables)
            if (SplitVariable(v->CStr(), name, value)) layout->SetVariable(name.CStr(), value.CStr());
        SetLayout(Orvel::LayoutMain, std::move(layout));
        loaded = true;
        return true;
    }

    void Update() override {
        dt = kStep;
        GameState::Update();
    }

    const CommandLine& cmd;
    bool loaded = false;
    bool failed = false;
    Orvel::StringDynA why;  // LoadError of a failed load
};

void ReportUnreadable(const Orvel::StringDynA& file, const Orvel::StringDynA& why) {
    std::fprintf(stderr, "detonaut: cannot read the layout '%s': %s\n", file.CStr(),
                 why.IsEmpty() ? "it is not a layout file" : why.CStr());
}

}  // namespace

bool SplitVariable(const char* text, Orvel::StringDynA& name, Orvel::StringDynA& value) {
    const char* eq = text ? std::strchr(text, '=') : nullptr;
    if (!eq || eq == text) return false;
    name.Set(text, static_cast<int>(eq - text));
    value.Set(eq + 1);
    return true;
}

int Run(const CommandLine& cmd) {
    // The layout's pictures may be converted sprites: the conversion runs
    // before the registry reads "res.xml", which registers only files that
    // are there. Without a DATA folder those pictures are simply missing.
    {
        // A file that is not a layout fails before a window opens.
        Orvel::Layout_Scene probe;
        if (!probe.Load(LayoutPath(cmd.layoutFile).CStr(), Orvel::RootNone)) {
            ReportUnreadable(cmd.layoutFile, probe.LoadError());
            return 1;
        }
    }
    Orvel::StringDynA note;
    if (!Simulate::ConvertSprites(note))
        std::fprintf(stderr, "detonaut: %s: layout pictures from the game's sprites are missing\n", note.CStr());

    HostOptions host;
    host.allowSoftwareGl = cmd.allowSoftwareGl;
    host.noSound = cmd.noSound;
    host.screenshotFile = cmd.screenshotFile;
    host.frames = cmd.frames;
    Orvel::GameManager* manager = HostWindow::CreateManager();
    auto made = std::make_unique<ViewerState>(cmd);
    ViewerState* state = made.get();
    manager->RegisterState(std::move(made));
    int code;
    {
        HostWindow window(host);
        code = window.Run();
    }
    if (state->failed) {
        ReportUnreadable(cmd.layoutFile, state->why);
        code = 1;
    }
    Orvel::GameManager::Destroy();
    return code;
}

}  // namespace LayoutViewer
