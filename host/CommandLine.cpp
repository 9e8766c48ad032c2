/*
 * Builds the windowed game's option table once, parses argv against it into CommandLine's fields,
 * then rejects combinations the table cannot express. AnswerVersion runs while parsing for
 * --version and scans the raw arguments for --res itself, so the version file comes from the
 * overridden folder wherever --res stands. TakesValue and AsksFor reuse the same table, so a mode
 * word given as an option's value is not taken for that mode.
 */
#include "CommandLine.h"

#include <cstring>
#include <memory>

#include "engine/app/VersionInfo.h"
#include "engine/core/PathBuilder.h"

namespace {

using OptionTable::Set;
using Options = std::vector<OptionTable::Option<CommandLine>>;

// The version the resource folder's version.xml gives (the one the game
// shows and tells network peers), so --res counts wherever it stands.
bool AnswerVersion(CommandLine&, const OptionTable::Value& v, Orvel::StringDynA& error) {
    // k + 1 < argc keeps argv[k + 1] in range; each --res followed by a folder sets the override,
    // so the last one wins.
    for (int k = 1; k + 1 < v.argc; ++k)
        if (!std::strcmp(v.argv[k], "--res") && OptionWords::IsFolder(v.argv[k + 1]))
            Orvel::PathBuilder::SetResourceFolderOverride(v.argv[k + 1]);
    Orvel::VersionInfo version;
    if (!version.Load()) {
        error.Format("--version: no valid %s in %s", Orvel::VersionInfo::kFileName,
                     Orvel::PathBuilder::Instance().Root(Orvel::RootResources).CStr());
        return false;
    }
    Orvel::StringDynA number;
    version.FormatNumber(number);
    std::fprintf(v.out, "%s %s\n", version.name.CStr(), number.CStr());
    return true;
}

bool AddVariable(CommandLine& o, const OptionTable::Value& v, Orvel::StringDynA& error) {
    const char* eq = std::strchr(v.text, '=');
    // Needs a non-empty name before '='; "=x" or "x" returns false without an error message here.
    if (!eq || eq == v.text) return false;
    // With kMaxVariables 64, the 64th --var is still stored (count 63 before it) and the 65th is
    // refused.
    if (o.variables.Count() >= CommandLine::kMaxVariables) {
        error.Format("--var: at most %u variables", CommandLine::kMaxVariables);
        return false;
    }
    // The whole "name=value" text is kept, in command-line order.
    o.variables.Add(std::make_unique<Orvel::StringDynA>(v.text));
    return true;
}

const Options& Table() {
    using namespace OptionTable;
    using O = CommandLine;
    // Static, so the table is built on the first call and shared by Parse, PrintUsage and
    // TakesValue.
    static const Options options = {
        HelpRow<O>("--help", "show this text and quit"),
        Answer<O>("--version", AnswerVersion, "--version", "show the version and quit"),
        Folder<O>("--res", Set<&O::resourceFolder>, "--res DIR",
                  "resource folder (default: res/ beside the program, or\n"
                  "../share/detonaut/res from an installed program's bin/)"),
        Folder<O>("--data", Set<&O::dataFolder>, "--data DIR",
                  "the DATA folder (default: DATA/ in the resource folder)"),
        Flag<O>("--allow-software-gl", Set<&O::allowSoftwareGl>, "--allow-software-gl",
                "run on a software OpenGL renderer without asking"),
        Flag<O>("--no-sound", Set<&O::noSound>, "--no-sound", "play without sound (no audio device is opened)"),
        Text<O>("--screenshot", Set<&O::screenshotFile>, "--screenshot FILE --frames N",
                "run N frames (1..100000), save the last one as PNG, quit"),
        Number<O>("--frames", 1, O::kMaxFrames, Set<&O::frames>, nullptr, nullptr),
        Text<O>("--input-log", Set<&O::inputLogFile>, "--input-log FILE",
                "append each frame's navigation code and profile input to FILE"),
        Text<O>("--layout", Set<&O::layoutFile>, "--layout FILE [--var name=value ...]",
                "show one layout file alone (with --screenshot: its frame N)"),
        Custom<O>("--var", AddVariable, "name=value", nullptr, nullptr),
        Text<O>("--gallery", Set<&O::galleryFolder>, "--gallery DIR",
                "visit every screen in English and German, save a PNG of each in DIR"),
        Flag<O>("--gallery-reload", Set<&O::galleryReload>, "--gallery-reload",
                "with --gallery: take each screen once more right after its\n"
                "layouts were rebuilt, as a language or window size change does"),
        Number<O>("--bind-controls", 0, 63, Set<&O::bindControls>, "--bind-controls P",
                  "ask for the keys of profile P (0..63) at start")
            .Expecting("a profile number from %lld to %lld")
            .MissingIsBad(),
        // The other modes, which main() tells apart before this table is read.
        UsageRow<O>("--check-data [DIR]", "check a DATA folder and report whether the game can run on it"),
        UsageRow<O>("--simulate [options]", "play computer matches without window or sound (--simulate --help)"),
        UsageRow<O>("--replay FILE [--simulate]",
                    "play a recorded match again, in the window or headless\n"
                    "(--replay FILE --help)"),
        UsageRow<O>("--net-peer host|join [options]",
                    "one machine of a network game without window or sound, its\n"
                    "players steered by scripted inputs (--net-peer --help)"),
    };
    return options;
}

// The usage heading and the texts for an unknown option and an out-of-range number, used by both
// Parse and PrintUsage.
const OptionTable::ModeText kMode = {
    "Usage: detonaut [options]\n",
    "",
    "unknown option '%s'",
    "a number from %lld to %lld",
    false,
    false,
    nullptr,
    nullptr,
};

}  // namespace

void CommandLine::PrintUsage(FILE* to) { OptionTable::PrintUsage(kMode, Table(), to); }

bool CommandLine::TakesValue(const char* arg) {
    bool roleFits = false;
    // Looked up with the same role 0 that Parse passes; roleFits is not used here.
    const OptionTable::Option<CommandLine>* o = OptionTable::Find(Table(), arg, 0, roleFits);
    return o && o->TakesValue();
}

bool CommandLine::AsksFor(int argc, char** argv, const char* mode) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], mode) && !(i > 1 && TakesValue(argv[i - 1]))) return true;
    return false;
}

CommandLine::Result CommandLine::Parse(int argc, char** argv, FILE* out) {
    const Result result = OptionTable::Parse(kMode, Table(), argc, argv, 1, 0, *this, error, out);
    // Help, version and table errors return before the cross-checks below.
    if (result != Result::Run) return result;
    // frames is 0 only when --frames was absent, since the table accepts 1..kMaxFrames, so the two
    // options must come together.
    if (frames > 0 && screenshotFile.IsEmpty()) {
        error.Set("--frames needs --screenshot FILE");
        return Result::UsageError;
    }
    if (!screenshotFile.IsEmpty() && frames == 0) {
        error.Set("--screenshot needs --frames N");
        return Result::UsageError;
    }
    // --gallery takes its own screenshots and cannot share a run with --screenshot or --layout.
    if (!galleryFolder.IsEmpty() && (!screenshotFile.IsEmpty() || !layoutFile.IsEmpty())) {
        error.Set("--gallery cannot be combined with --screenshot or --layout");
        return Result::UsageError;
    }
    if (galleryReload && galleryFolder.IsEmpty()) {
        error.Set("--gallery-reload needs --gallery DIR");
        return Result::UsageError;
    }
    // Variables only feed the layout viewer.
    if (variables.Count() > 0 && layoutFile.IsEmpty()) {
        error.Set("--var needs --layout FILE");
        return Result::UsageError;
    }
    return Result::Run;
}
