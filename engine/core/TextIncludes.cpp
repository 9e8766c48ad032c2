/*
 * Expands "#include name" directives in a byte vector by splicing in files fetched through a
 * TextIncludeSource. Each name must pass IsSafeIncludeName, and each file that is found must pass
 * Unprotect. FindInText locates each directive, and ExpandTextIncludes then resizes the vector in
 * place and rescans from the splice point. Meanwhile a stack of region ends tracks how deeply the
 * scan position is nested. The StringDynA overload runs the same loop on a copy and writes back
 * only on success.
 */
#include "TextIncludes.h"

#include <cstring>

#include "FileSystem.h"
#include "PathBuilder.h"
#include "ProtectedText.h"

namespace Orvel {

namespace {

constexpr char kInclude[] = "#include";
constexpr size_t kIncludeLength = sizeof(kInclude) - 1;

bool EndsName(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// First occurrence of the directive in text[from, size), or size when there is none.
size_t FindDirective(const std::vector<char>& text, size_t from) {
    return FindInText(text, from, kInclude, kIncludeLength);
}

}  // namespace

// memchr jumps to each candidate first byte and memcmp checks the rest, so nothing past a hit is
// read. Example: in "ab#include x" (12 bytes) with the 8-byte "#include", last is 4, memchr finds
// '#' at 2, and the memcmp of bytes 3..9 matches, giving 2.
size_t FindInText(const std::vector<char>& text, size_t from, const char* needle, size_t needleLength) {
    const size_t size = text.size();
    // The last test also keeps size - needleLength from wrapping below zero.
    if (from >= size || needleLength == 0 || needleLength > size - from) return size;
    const char* data = text.data();
    const size_t last = size - needleLength;  // the last place the needle can start
    for (size_t at = from; at <= last; ++at) {
        // The span ends at last, so the memcmp that follows never reads past the text.
        const void* first = std::memchr(data + at, needle[0], last - at + 1);
        if (!first) break;
        at = static_cast<size_t>(static_cast<const char*>(first) - data);
        // On a mismatch the loop's ++at resumes one byte past this candidate.
        if (std::memcmp(data + at + 1, needle + 1, needleLength - 1) == 0) return at;
    }
    return size;
}

TextIncludeSource::Result TextIncludeSource_Resources::Read(const char* name, size_t maxSize, StringDynA& out) {
    out.Clear();
    const StringDynA path(PathBuilder::Instance().Build(name, RootResources));
    std::vector<uint8_t> bytes;
    // A failed read alone cannot tell an absent file from one over the cap, so the file's size
    // decides; a size of zero or less counts as NotFound.
    if (!ReadFilePath(path.CStr(), bytes, maxSize)) {
        const int64_t size = FileSize(path.CStr());
        return size > 0 && static_cast<uint64_t>(size) > maxSize ? TooLarge : NotFound;
    }
    out.Set(bytes.data(), static_cast<int>(bytes.size()));
    return Found;
}

TextIncludeSource_Resources& TextIncludeSource_Resources::Instance() {
    static TextIncludeSource_Resources instance;
    return instance;
}

bool IsSafeIncludeName(const char* name, size_t length) {
    if (!name || length == 0 || length > kMaxIncludeName) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    size_t componentStart = 0;
    // Runs one step past the end with a virtual '/' so the last component gets the ".." test too;
    // both slashes separate components. Example: in "a/../b" the separator at 4 closes the
    // component 2..3, which is "..", so the name is refused; "..." or "..x" pass.
    for (size_t i = 0; i <= length; ++i) {
        const bool end = i == length;
        const unsigned char c = end ? '/' : static_cast<unsigned char>(name[i]);
        if (c < 32 || c == 127) return false;
        if (c == '/' || c == '\\') {
            if (i - componentStart == 2 && name[componentStart] == '.' && name[componentStart + 1] == '.') return false;
            componentStart = i + 1;
        }
    }
    return true;
}

TextIncludeStatus ExpandTextIncludes(std::vector<char>& t, const TextIncludeLimits& limits, TextIncludeSource* source,
                                     uint32_t* includeCount) {
    if (!source) source = &TextIncludeSource_Resources::Instance();
    uint32_t count = 0;
    if (includeCount) *includeCount = 0;
    // A text already above the cap fails before any scanning.
    if (t.size() > limits.maxTextSize) return TextIncludeStatus::TooLarge;
    // Ends of the inserted texts that enclose the scan position, outermost
    // first; their number is the include depth there. Inner texts end no
    // later than outer ones, so the innermost is always at the back.
    std::vector<size_t> regionEnds;
    StringDynA name;
    StringDynA file;
    size_t pos = 0;
    for (;;) {
        const size_t at = FindDirective(t, pos);
        if (at >= t.size()) break;
        while (!regionEnds.empty() && regionEnds.back() <= at) regionEnds.pop_back();

        // The name starts one byte past "#include", whatever that byte is, clamped to the text's
        // end; the directive spans from '#' through the name.
        const size_t nameStart = at + kIncludeLength + 1 < t.size() ? at + kIncludeLength + 1 : t.size();
        size_t nameEnd = nameStart;
        while (nameEnd < t.size() && !EndsName(t[nameEnd])) ++nameEnd;
        const size_t directiveLength = nameEnd - at;

        // Counted before any limit is checked, so includeCount also reports the directive that
        // tripped one.
        ++count;
        if (includeCount) *includeCount = count;
        if (count > limits.maxIncludes) return TextIncludeStatus::TooMany;
        if (regionEnds.size() + 1 > limits.maxIncludeDepth) return TextIncludeStatus::TooDeep;

        file.Clear();
        if (nameEnd > nameStart) {
            if (!IsSafeIncludeName(t.data() + nameStart, nameEnd - nameStart)) return TextIncludeStatus::UnsafeName;
            name.Set(t.data() + nameStart, static_cast<int>(nameEnd - nameStart));
            const TextIncludeSource::Result r = source->Read(name.CStr(), limits.maxTextSize, file);
            if (r == TextIncludeSource::TooLarge) return TextIncludeStatus::TooLarge;
            if (r == TextIncludeSource::Found) {
                if (!Unprotect(file)) return TextIncludeStatus::Damaged;
            } else {
                file.Clear();  // a missing file counts as empty
            }
        }

        const size_t inserted = file.Length();
        // The text's length after this splice, checked before the vector is touched.
        if (t.size() - directiveLength + inserted > limits.maxTextSize) return TextIncludeStatus::TooLarge;
        // Replace the directive by the file's text.
        if (inserted > directiveLength) {
            // Growing inserts zero bytes right after the directive and shrinking erases its tail,
            // so exactly inserted bytes then start at at for the memcpy to overwrite.
            t.insert(t.begin() + static_cast<std::ptrdiff_t>(at + directiveLength), inserted - directiveLength, '\0');
        } else if (inserted < directiveLength) {
            t.erase(t.begin() + static_cast<std::ptrdiff_t>(at + inserted),
                    t.begin() + static_cast<std::ptrdiff_t>(at + directiveLength));
        }
        // Example: "X#include a Y" with a = "hi" has at 1 and directiveLength 10; bytes 3..10 are
        // erased and the copy gives "Xhi Y", with regionEnds then [3].
        if (inserted) std::memcpy(t.data() + at, file.CStr(), inserted);

        // The enclosing texts move with the change; one that ended inside the
        // directive ends where the directive began.
        for (size_t& end : regionEnds) end = end >= at + directiveLength ? end - directiveLength + inserted : at;
        while (!regionEnds.empty() && regionEnds.back() <= at) regionEnds.pop_back();
        // An empty insertion adds no region, so a missing file raises no depth.
        if (inserted) regionEnds.push_back(at + inserted);
        // With nothing inserted, at now holds the byte that followed the directive.
        pos = at;  // the inserted text is scanned next
    }
    return TextIncludeStatus::Ok;
}

TextIncludeStatus ExpandTextIncludes(StringDynA& text, const TextIncludeLimits& limits, TextIncludeSource* source,
                                     uint32_t* includeCount) {
    // The expansion runs on a copy, so a failure leaves text untouched.
    std::vector<char> work(text.CStr(), text.CStr() + text.Length());
    const TextIncludeStatus status = ExpandTextIncludes(work, limits, source, includeCount);
    if (status != TextIncludeStatus::Ok) return status;
    // An empty result is cleared rather than Set from the vector, whose data() may be null when
    // empty.
    if (work.empty())
        text.Clear();
    else
        text.Set(work.data(), static_cast<int>(work.size()));
    return status;
}

}  // namespace Orvel
