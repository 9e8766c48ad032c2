/*
 * Opens sprite pictures by name from the sprite folder: first by the exact name, otherwise through
 * a cached listing of the folder whose names are lowered and sorted, then searched by binary
 * search. Find refuses unsafe names, tries the exact path, then lists the folder once per folder
 * path (EnsureListing) and looks up the lowered key (Lookup). Read reads the file Find chose,
 * capped at kMaxPictureFileSize. Refresh drops the listing, so the next miss lists the folder
 * again. The one shared instance holds the listing between calls.
 */
#include "SpriteFolder.h"

#include <memory>
#include <sys/stat.h>

#include <cstring>

#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/SortPointers.h"

namespace GAME {

namespace {

// Lowers ASCII letters only; other bytes, including UTF-8 ones, stay as they are, so a non-ASCII
// letter must match its case exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void LowerCopy(const char* text, Orvel::StringDynA& out) {
    out.Set(text);
    char* p = out.Data();
    if (!p) return;
    // Lowers in place through Data(); when there is no buffer the copy is left as set.
    for (uint32_t i = 0; i < out.Length(); ++i) p[i] = Lower(p[i]);
}

bool IsRegularFile(const char* path) {
    struct stat st;
    // stat follows links: a link to a regular file counts, while a folder or a missing path does
    // not.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

SpriteFolder& SpriteFolder::Instance() {
    static SpriteFolder folder;
    return folder;
}

SpriteFolder::~SpriteFolder() = default;

void SpriteFolder::FolderPath(Orvel::StringDynA& out) {
    out = Orvel::PathBuilder::Instance().Build("sprites/", Orvel::RootResources);
}

bool SpriteFolder::IsSafeName(const char* name) {
    if (!name || !*name) return false;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    }
    // Any two dots in a row are refused, so "a..png" is refused too, not just "../x".
    return std::strstr(name, "..") == nullptr;
}

void SpriteFolder::Refresh() {
    entries.Clear();
    listed = false;
}

void SpriteFolder::EnsureListing(const Orvel::StringDynA& folder) {
    // The listing is reused only for the same folder path; any other folder is listed afresh.
    if (listed && listedFolder.Equals(folder)) return;
    entries.Clear();
    listedFolder = folder;
    listed = true;
    Orvel::StringList names;
    Orvel::ListFolder(folder.CStr(), names, false, false);
    for (const Orvel::StringDynA* n : names) {
        // Names past kMaxListed are dropped in the system's listing order, so which ones remain
        // depends on that order.
        if (entries.Count() >= kMaxListed) break;
        auto e = std::make_unique<Entry>();
        LowerCopy(n->CStr(), e->key);
        e->name = *n;
        entries.Add(std::move(e));
    }
    // Among names that differ only in case the byte-wise first one wins, so the
    // choice does not depend on the order in which the system lists them.
    Orvel::SortPointers(entries.Data(), entries.Count(), [](const Entry* a, const Entry* b) {
        const int k = std::strcmp(a->key.CStr(), b->key.CStr());
        return k != 0 ? k < 0 : std::strcmp(a->name.CStr(), b->name.CStr()) < 0;
    });
}

const SpriteFolder::Entry* SpriteFolder::Lookup(const char* name) const {
    Orvel::StringDynA key;
    LowerCopy(name, key);
    // Lower bound: lo ends at the first key not below the searched key, which the sort makes the
    // byte-wise first name. Example: "CONL12.PNG" and "conl12.png" share a key, and 'C' (0x43)
    // sorts before 'c' (0x63), so "CONL12.PNG" is chosen.
    uint32_t lo = 0, hi = entries.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (std::strcmp(entries[mid]->key.CStr(), key.CStr()) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < entries.Count() && entries[lo]->key.Equals(key)) return entries[lo];
    return nullptr;
}

bool SpriteFolder::Find(const char* name, Orvel::StringDynA& path) {
    path.Clear();
    if (!IsSafeName(name)) return false;
    Orvel::StringDynA folder;
    FolderPath(folder);
    path = folder;
    path.Append(name);
    // A hit on the exact name never lists the folder at all.
    if (IsRegularFile(path.CStr())) return true;
    EnsureListing(folder);
    const Entry* e = Lookup(name);
    if (e) {
        path = folder;
        path.Append(e->name);
        // The listed file may have gone since the listing was made; the listing is not refreshed
        // here, so the lookup fails.
        if (IsRegularFile(path.CStr())) return true;
    }
    path.Clear();
    return false;
}

bool SpriteFolder::Read(const char* name, std::vector<uint8_t>& out) {
    out.clear();
    Orvel::StringDynA path;
    if (!Find(name, path)) return false;
    return Orvel::ReadFilePath(path.CStr(), out, kMaxPictureFileSize);
}

}  // namespace GAME
