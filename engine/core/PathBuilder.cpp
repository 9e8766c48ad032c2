#include "PathBuilder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem.h"

namespace Orvel {

namespace {

PathBuilder* g_instance = nullptr;
bool g_atExitRegistered = false;
StringDynA g_resourceOverride;
StringDynA g_dataOverride;
bool g_writesApart = false;

constexpr const char* kMaker = "Orvel";
constexpr const char* kProduct = "Detonaut";
// An installed program lives in <prefix>/bin/ and its resources in
// <prefix>/share/detonaut/res/ (the build may name other folders).
#ifdef ORVEL_INSTALLED_RESOURCES_FROM_PROGRAM
constexpr const char* kInstalledResources = ORVEL_INSTALLED_RESOURCES_FROM_PROGRAM;
#else
constexpr const char* kInstalledResources = "../share/detonaut/res/";
#endif
constexpr const char* kSprites = "sprites/";
// Where the modes that keep their writes apart write, inside the user data root.
constexpr const char* kViewerFolder = "viewer/";

void AppendSlash(StringDynA& s) { s.AppendCharUnlessLastIn('/', "/\\"); }

// Appends a name, turning the "\\" separators of game data into "/".
void AppendName(StringDynA& out, const char* name) {
    unsigned start = out.Length();
    out.Append(name);
    char* p = out.Data();
    if (!p) return;
    for (unsigned i = start; i < out.Length(); ++i)
        if (p[i] == '\\') p[i] = '/';
}

void DestroyAtExit() { PathBuilder::Destroy(); }

// Milliseconds since the system started, as the name of this run's folder.
unsigned MillisecondsSinceStart() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<unsigned>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

const char* NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool IsFolder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that exists but refuses this user's files (permissions, a
// read-only file system). A missing folder is not refused: it may be made.
bool RefusesWrites(const char* folder) {
    if (access(folder, W_OK) == 0) return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// The length of "sprites/" (or "sprites\") at the start of a name, else 0.
unsigned SpritePrefix(const char* name) {
    const unsigned n = static_cast<unsigned>(std::strlen(kSprites)) - 1;
    if (!name || std::strncmp(name, kSprites, n) != 0) return 0;
    return name[n] == '/' || name[n] == '\\' ? n + 1 : 0;
}

}  // namespace

PathBuilder& PathBuilder::Instance() {
    if (!g_instance) {
        g_instance = new PathBuilder();
        if (!g_atExitRegistered) {
            g_atExitRegistered = true;
            std::atexit(DestroyAtExit);
        }
    }
    return *g_instance;
}

void PathBuilder::Destroy() {
    PathBuilder* p = g_instance;
    g_instance = nullptr;
    delete p;
}

void PathBuilder::SetResourceFolderOverride(const char* folder) {
    g_resourceOverride.Set(folder);
    if (!g_resourceOverride.IsEmpty()) AppendSlash(g_resourceOverride);
    if (g_instance) g_instance->UpdateResourceRoots();
}

void PathBuilder::SetDataFolderOverride(const char* folder) {
    g_dataOverride.Set(folder);
    if (!g_dataOverride.IsEmpty()) AppendSlash(g_dataOverride);
    if (g_instance) g_instance->UpdateResourceRoots();
}

PathBuilder::PathBuilder() {
    roots[RootResources] = "./res/";
    roots[RootDocs] = "./docs/";
    roots[RootUserTemp] = "./tmp/";
    roots[RootPrivateTemp] = "./tmp/";
    roots[RootCurrent] = "./";
    roots[RootResourcesRel] = "./res/";
    roots[RootTempRel] = "./tmp/";
    roots[RootData] = "./docs/";
    roots[RootNone] = "";
    roots[RootProgram] = "./";

    // The per-user data folder of the freedesktop conventions; a relative
    // XDG_DATA_HOME is invalid there and ignored.
    const char* xdg = NonEmptyEnv("XDG_DATA_HOME");
    const char* home = NonEmptyEnv("HOME");
    if (xdg && xdg[0] == '/') {
        userDataRoot = xdg;
    } else if (home) {
        userDataRoot = home;
        AppendSlash(userDataRoot);
        userDataRoot.Append(".local/share");
    } else {
        userDataRoot = "./";
    }
    AppendSlash(userDataRoot);
    userDataRoot.AppendFormat("%s/%s/", kMaker, kProduct);

    static const struct {
        int root;
        const char* folder;
    } kUserRoots[] = {{RootDocs, "docs/"}, {RootUserTemp, "tmp/"}, {RootData, "dat/"}};
    for (const auto& r : kUserRoots) {
        roots[r.root] = userDataRoot;
        roots[r.root].Append(r.folder);
        CreateFolderFor(roots[r.root].CStr());
    }

    StringDynA tempBase(NonEmptyEnv("TMPDIR") ? NonEmptyEnv("TMPDIR") : "/tmp");
    AppendSlash(tempBase);
    StringDynA stem;
    stem.Format("%s%s", kMaker, kProduct);
    StringDynA privateTemp;
    if (MakePrivateFolder(tempBase.CStr(), stem.CStr(), MillisecondsSinceStart(), privateTemp)) {
        roots[RootPrivateTemp] = privateTemp;
        ownsPrivateTemp = true;
    }

    const StringDynA& program = ProgramFile();
    if (!program.IsEmpty()) {
        roots[RootProgram] = program;
        roots[RootProgram].KeepThroughLast('/');
    }
    UpdateResourceRoots();
}

PathBuilder::~PathBuilder() {
    // Only a folder this run made itself is removed, never one it found.
    if (ownsPrivateTemp && !roots[RootPrivateTemp].StartsWith(".")) DeleteFolder(roots[RootPrivateTemp].CStr());
}

void PathBuilder::UpdateResourceRoots() {
    installedResources = false;
    if (!g_resourceOverride.IsEmpty()) {
        roots[RootResources] = g_resourceOverride;
    } else {
        // res/ beside the program (a build folder), else the folder an
        // installation puts beside bin/; with neither, res/ is named in messages.
        roots[RootResources] = roots[RootProgram];
        roots[RootResources].Append("res/");
        StringDynA installed(roots[RootProgram]);
        installed.Append(kInstalledResources);
        if (!IsFolder(roots[RootResources].CStr()) && IsFolder(installed.CStr())) {
            roots[RootResources] = installed;
            installedResources = true;
        }
    }
    // The asset preparation writes the converted pictures: an installation is
    // never written into (even by a user who could), and neither is a folder
    // that refuses this user.
    spritesInResources = !installedResources && !RefusesWrites(roots[RootResources].CStr());
    spriteFolder = spritesInResources ? roots[RootResources] : userDataRoot;
    spriteFolder.Append(kSprites);
    if (!g_dataOverride.IsEmpty()) {
        dataFolder = g_dataOverride;
    } else {
        dataFolder = roots[RootResources];
        dataFolder.Append("DATA/");
    }
}

bool PathBuilder::MakePrivateFolder(const char* base, const char* stem, unsigned stamp, StringDynA& out) {
    out.Clear();
    StringDynA candidate;
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        candidate.Set(base);
        if (!candidate.IsEmpty()) AppendSlash(candidate);
        candidate.AppendFormat("%s%u", stem ? stem : "", stamp);
        if (attempt) candidate.AppendFormat("-%u", attempt);
        // mkdir never follows a link at the final name and fails when anything
        // is there, so success means the folder is new and ours.
        if (mkdir(candidate.CStr(), 0700) == 0) {
            // The umask can only remove bits; make sure nobody else has any.
            chmod(candidate.CStr(), 0700);
            candidate.AppendChar('/');
            out = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

const StringDynA& PathBuilder::Build(const char* name, int root) {
    if (root < 0 || root >= kRootCount) root = RootNone;
    const unsigned sprites = root == RootResources && !spritesInResources ? SpritePrefix(name) : 0;
    if (sprites) {
        result = spriteFolder;
        AppendName(result, name + sprites);
        return result;
    }
    result = roots[root];
    AppendName(result, name);
    return result;
}

void PathBuilder::KeepWritesApart(bool apart) { g_writesApart = apart; }

bool PathBuilder::WritesApart() { return g_writesApart; }

StringDynA PathBuilder::WritePath(const char* path) const {
    StringDynA out(path ? path : "");
    if (!g_writesApart || !out.StartsWith(userDataRoot.CStr())) return out;
    const char* inside = out.CStr() + userDataRoot.Length();
    if (std::strncmp(inside, kViewerFolder, std::strlen(kViewerFolder)) == 0) return out;
    StringDynA apart(userDataRoot);
    apart.Append(kViewerFolder);
    apart.Append(inside);
    return apart;
}

const StringDynA& PathBuilder::BuildData(const char* name) {
    result = dataFolder;
    AppendName(result, name);
    return result;
}

const StringDynA& PathBuilder::Root(int root) const {
    if (root < 0 || root >= kRootCount) root = RootNone;
    return roots[root];
}

}  // namespace Orvel
