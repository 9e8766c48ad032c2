/*
 * Keeps one process-wide list of schemes. Instance builds it from the data folder on its first
 * call. BuildFrom reads every ".SCH" file into a Scheme, names it after its file and sorts the
 * list by title. WriteAll and ReadAll carry the whole list through a ByteMessage so a client can
 * take the host's list. Get and FindByFileName look schemes up by index or file name.
 */
#include "Schemes.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/ByteMessage.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/SortPointers.h"

namespace GAME {

Schemes& Schemes::Instance() {
    static Schemes instance;
    // Build runs only on the first call; later calls return the list as it stands, even after
    // Clear or ReadAll.
    static bool first = true;
    if (first) {
        first = false;
        instance.Build();
    }
    return instance;
}

bool Schemes::Build() {
    // Once built, the folder is not read again until Clear; the result is worked out from the list
    // as it stands.
    if (built) return list.Count() > 0;
    Orvel::StringDynA folder(Orvel::PathBuilder::Instance().BuildData("SCHEMES/"));
    return BuildFrom(folder.CStr());
}

bool Schemes::BuildFrom(const char* folder) {
    list.Clear();
    built = true;
    Orvel::StringList files;
    Orvel::ListFolder(folder, files, true, false);
    std::vector<uint8_t> bytes;
    for (const Orvel::StringDynA* path : files) {
        // The cap is checked before the name filter, so only files kept as schemes count toward
        // kMaxSchemes.
        if (list.Count() >= kMaxSchemes) break;
        if (!path->EndsWith(".SCH")) continue;
        if (!Orvel::ReadFilePath(path->CStr(), bytes, kMaxFileSize)) {
            // Left out of the list, and the player is told why.
            Orvel::StringDynA why;
            Orvel::DescribeReadFailure(path->CStr(), kMaxFileSize, why);
            std::fprintf(stderr, "detonaut: the scheme %s is left out: %s\n", path->CStr(), why.CStr());
            continue;
        }
        auto scheme = std::make_unique<Scheme>();
        const char* full = path->CStr();
        const char* base = full;
        for (const char* p = full; *p; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        size_t baseLength = std::strlen(base);
        // For ".../SCHEMES/BASIC.SCH" the base is "BASIC.SCH", fileName becomes "BASIC" and the
        // title starts as "BASIC: ", to which Parse appends the name lines.
        scheme->fileName.Set(base, static_cast<int>(baseLength - 4));  // ".SCH" is there, so >= 4
        scheme->title = scheme->fileName;
        scheme->title.Append(": ");
        // Parse's result is not looked at, since it is always true: a scheme missing rows or start
        // positions is still added to the list.
        scheme->Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        list.Add(std::move(scheme));
    }
    Orvel::SortPointers(list.Data(), list.Count(),
                        [](const Scheme* a, const Scheme* b) { return a->title.Compare(b->title) < 0; });
    return list.Count() > 0;
}

void Schemes::Clear() {
    list.Clear();
    built = false;
}

uint32_t Schemes::FindByFileName(const char* name) const {
    if (!name) return 0;
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i]->fileName.Equals(name)) return i;
    // A name that matches nothing gives the same 0 as a match on the first scheme.
    return 0;
}

bool Schemes::WriteAll(Orvel::ByteMessage& data) const {
    // The reader takes at most kMaxSchemes; announce no more than it will read.
    uint32_t count = list.Count() > kMaxSchemes ? kMaxSchemes : list.Count();
    bool ok = data.PutU32(count);
    for (uint32_t i = 0; ok && i < count; ++i) ok = list[i]->Write(data);
    return ok;
}

bool Schemes::ReadAll(Orvel::ByteMessage& data) {
    Clear();
    uint32_t count = 0;
    if (!data.GetU32(count)) return false;
    // An announced count over the cap still reads the first kMaxSchemes schemes, but the call then
    // returns false.
    bool whole = count <= kMaxSchemes;
    if (count > kMaxSchemes) count = kMaxSchemes;
    for (uint32_t i = 0; i < count; ++i) {
        auto scheme = std::make_unique<Scheme>();
        if (!scheme->Read(data) || !list.Add(std::move(scheme))) return false;
    }
    return whole;
}

}  // namespace GAME
