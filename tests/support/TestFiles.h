#pragma once
// Files and folders of a test: a temporary folder of its own, reading what a
// program wrote, and a resource folder for the program it runs.
#include <string>

namespace fixtures {

// A new folder "<$TMPDIR or /tmp>/detonaut-<tag>-XXXXXX"; empty when none could be made.
std::string MakeTempFolder(const std::string& tag);

// Removes a folder and everything in it, read-only folders inside too (links
// are removed, never followed). Nothing happens for an empty path.
void RemoveFolder(const std::string& path);

// A folder made by MakeTempFolder, removed with the object (RemoveFolder).
class TempFolder {
public:
    explicit TempFolder(const std::string& tag) : path(MakeTempFolder(tag)) {}
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // "<path>/<name>": a path inside the folder.
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Empty when none could be made.
    const std::string path;
};

// Settings that ask for a window, not the full screen.
inline const char* const kWindowedSettings = "<settings><fullscreen value=\"0\"/></settings>";

// The program's settings file when its user data folder is "<dir>/xdg".
std::string SettingsPath(const std::string& dir);
// Writes that file (its folders made when missing). False when it cannot.
bool WriteSettings(const std::string& dir, const std::string& text);

// A whole file ("" when it cannot be read).
std::string ReadText(const std::string& path);

// The last `lines` lines of a text (a last line without its line break counts).
std::string LastLines(const std::string& text, int lines);

// "<dir>/res": a resource folder of its own with everything of the build's
// (linked) but its sprites and DATA, and an empty sprite folder, so the
// program's first start converts the pictures as on a new machine. The path.
std::string PrivateResources(const std::string& dir);

}  // namespace fixtures
