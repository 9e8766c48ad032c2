/*
 * Filesystem helpers for tests: making temporary folders under TMPDIR or /tmp and forcing their
 * removal, the path of the settings file under a test's folder, reading a whole file or the tail
 * of a text, and a private resource folder linked to the build's. RemoveFolder first gives the
 * owner full rights on every folder in the tree, so that remove_all can enter folders a test made
 * read-only; TempFolder's destructor uses it.
 */
#include "support/TestFiles.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fixtures {

std::string MakeTempFolder(const std::string& tag) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp fills in the six X's in place and the filled
    // pattern is returned, or an empty string on failure.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/detonaut-" + tag + "-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

namespace {

// Gives the owner back the right to list and change every folder of the tree
// (not through links), so a test that made one read-only leaves nothing behind.
void MakeRemovable(const std::filesystem::path& folder, int depth) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status keeps links from being followed, and a depth above 64 ends the recursion.
    if (depth > 64 || !fs::is_directory(fs::symlink_status(folder, ec))) return;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        MakeRemovable(it->path(), depth + 1);
}

}  // namespace

void RemoveFolder(const std::string& path) {
    if (path.empty()) return;
    MakeRemovable(path, 0);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

TempFolder::~TempFolder() { RemoveFolder(path); }

std::string SettingsPath(const std::string& dir) { return dir + "/xdg/Orvel/Detonaut/dat/settings.dat"; }

bool WriteSettings(const std::string& dir, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(SettingsPath(dir)).parent_path(), ec);
    std::ofstream out(SettingsPath(dir), std::ios::binary);
    out << text;
    // Fails when the folders could not be made even if the file opened; out.good() covers both
    // opening and writing.
    return !ec && out.good();
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string LastLines(const std::string& text, int lines) {
    if (text.empty()) return text;
    size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    for (int n = 0; n < lines && end > 0; ++n) {
        const size_t nl = text.rfind('\n', end - 1);
        if (nl == std::string::npos) return text;
        end = nl;
    }
    // end is 0 only when the text starts with a newline; that leading newline is then dropped.
    return end == 0 && text[0] != '\n' ? text : text.substr(end + 1);
}

std::string PrivateResources(const std::string& dir) {
    namespace fs = std::filesystem;
    // Every entry of the build's res except sprites and DATA is linked, and errors are ignored;
    // sprites is made as a real, empty folder.
    const fs::path source = fs::path(DETONAUT_BINARY_DIR) / "res";
    const fs::path target = fs::path(dir) / "res";
    std::error_code ec;
    fs::create_directories(target / "sprites", ec);
    for (const fs::directory_entry& e : fs::directory_iterator(source, ec)) {
        if (e.path().filename() == "sprites" || e.path().filename() == "DATA") continue;
        fs::create_symlink(e.path(), target / e.path().filename(), ec);
    }
    return target.string();
}

}  // namespace fixtures
