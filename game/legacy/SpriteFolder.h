#pragma once
// The folder of converted and own pictures, "<resources>/sprites/" (for an
// installed program a per-user folder: PathBuilder::SpriteFolder). The
// converter writes "<NAME>.PNG" while data files name pictures as they like
// ("OPENHOLE.png", "CONL12.png"); the earlier platform ignored case in file
// names and Linux does not. Every sprite picture is therefore opened here: by
// its exact name when such a file exists, otherwise by a match without case
// among the folder's files (listed once and cached).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Array.h"
#include "engine/core/TString.h"

namespace GAME {

class SpriteFolder {
public:
    // Picture files are small; anything larger is not one of ours.
    static constexpr size_t kMaxPictureFileSize = 16u << 20;
    // The listing keeps no more names than this.
    static constexpr uint32_t kMaxListed = 65536;

    static SpriteFolder& Instance();

    // PathBuilder::SpriteFolder(), "<resources root>sprites/" unless the
    // resources are installed or read-only (with the trailing slash).
    static void FolderPath(Orvel::StringDynA& out);

    // Names come from data files: a name with "/", "\", "..", a control
    // character, or an empty one could reach outside the folder and is refused.
    static bool IsSafeName(const char* name);

    // Full path of the picture; false for an unsafe name or when neither the
    // exact name nor a case-insensitive match exists.
    bool Find(const char* name, Orvel::StringDynA& path);
    // Reads the picture's bytes (at most kMaxPictureFileSize).
    bool Read(const char* name, std::vector<uint8_t>& out);

    // Forgets the cached listing (after the folder's contents changed).
    void Refresh();

    SpriteFolder() = default;
    ~SpriteFolder();
    SpriteFolder(const SpriteFolder&) = delete;
    SpriteFolder& operator=(const SpriteFolder&) = delete;

private:
    struct Entry {
        Orvel::StringDynA key;   // the name in lower case
        Orvel::StringDynA name;  // as stored
    };

    void EnsureListing(const Orvel::StringDynA& folder);
    const Entry* Lookup(const char* name) const;

    Orvel::Array<Entry*, Orvel::DeletePolicy_Delete> entries;  // sorted by key, then name
    Orvel::StringDynA listedFolder;
    bool listed = false;
};

}  // namespace GAME
