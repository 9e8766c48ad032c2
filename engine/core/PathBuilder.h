#pragma once
// The ten path roots every file name is resolved against, fixed at first use.
#include <cstdint>

#include "TString.h"

namespace Orvel {

enum PathRoot : int {
    RootResources = 0,     // <program folder>/res/, an installed share/detonaut/res/, or --res DIR
    RootDocs = 1,          // user data root + docs/
    RootUserTemp = 2,      // user data root + tmp/
    RootPrivateTemp = 3,   // $TMPDIR/OrvelDetonaut<ms>/, removed at exit
    RootCurrent = 4,       // ./
    RootResourcesRel = 5,  // ./res/
    RootTempRel = 6,       // ./tmp/
    RootData = 7,          // user data root + dat/ (settings.dat)
    RootNone = 8,          // the name is used unchanged
    RootProgram = 9,       // folder of the running program
};

class PathBuilder {
public:
    static constexpr int kRootCount = 10;

    // Created on first use. Options given before (SetResourceFolder,
    // SetDataFolder) take effect at creation. The first creation also
    // registers Destroy to run at exit.
    static PathBuilder& Instance();
    // Removes the private temporary folder and forgets the instance.
    static void Destroy();

    // Changes root 0 (--res DIR). Meant for before the first Instance(); when
    // the instance exists already, root 0 and the DATA folder follow at once.
    static void SetResourceFolderOverride(const char* folder);
    // The game's DATA folder: <root 0>/DATA/ unless overridden (--data DIR).
    static void SetDataFolderOverride(const char* folder);

    // root text + name; the result buffer is reused by the next call. "\" in
    // the name becomes "/": names written in game data may use either (a real
    // file name containing "\" cannot be reached this way). A root outside
    // 0..9 counts as RootNone.
    const StringDynA& Build(const char* name, int root);
    // Path of a name inside the game's DATA folder (e.g. "SCHEMES/").
    const StringDynA& BuildData(const char* name);
    const StringDynA& Root(int root) const;
    const StringDynA& UserDataRoot() const { return userDataRoot; }
    const StringDynA& DataFolder() const { return dataFolder; }
    // Where the pictures converted from the DATA folder are kept. Normally
    // <root 0>sprites/; for an installed program (resources found in
    // share/detonaut/res/ beside its bin/ folder) or a resource folder this
    // user may not write into, the user data root + "sprites/" instead, so a
    // read-only installation stays untouched. Build of a name under
    // "sprites/" with root 0 resolves into this folder.
    const StringDynA& SpriteFolder() const { return spriteFolder; }
    // The modes that only show something (watching a simulated match, the
    // gallery, the layout and replay viewers) read the player's files but
    // write nothing of the player's: while writes are kept apart, a file the
    // program writes inside the user data root goes to the same name under
    // the user data root + "viewer/" instead (WritePath).
    static void KeepWritesApart(bool apart);
    static bool WritesApart();
    // Where the program writes the file it reads at `path`: `path` itself, or
    // its place under the viewer folder while writes are kept apart.
    StringDynA WritePath(const char* path) const;

    // True when root 0 was found as an installed resource folder.
    bool InstalledResources() const { return installedResources; }

    // Creates a folder only this user may use, base + stem + stamp + "/",
    // with mode 0700. When that name exists already (a clash, or someone
    // else's folder or link placed there), "-1", "-2" ... are appended until a
    // new folder is made, so an existing folder is never taken over.
    // Returns false (out empty) when no folder could be made.
    static bool MakePrivateFolder(const char* base, const char* stem, unsigned stamp, StringDynA& out);

private:
    PathBuilder();
    ~PathBuilder();
    void UpdateResourceRoots();

    StringDynA roots[kRootCount];
    StringDynA userDataRoot;
    StringDynA dataFolder;
    StringDynA spriteFolder;
    StringDynA result;
    bool ownsPrivateTemp = false;
    bool installedResources = false;
    bool spritesInResources = true;
};

}  // namespace Orvel
