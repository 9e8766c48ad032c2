#pragma once
// The "#include" stage of the program's text files (layouts, particle
// effects): every "#include name" is replaced by that file from the resource
// folder, unprotected, and the scan goes on at the start of what was
// inserted, so included files may include further files.
//
// The name starts one character after "#include" and runs to the next blank,
// tab, LF or CR. A missing file (or an empty name) inserts nothing. Names are
// refused (UnsafeName) when they could leave the resource folder: an absolute
// name ("/" or "\" at the start), a ".." component, control characters, more
// than kMaxIncludeName bytes. A damaged protected include fails the whole
// text. The files are outside input, so the number of directives, their
// nesting and the size of the text are capped (TextIncludeLimits); a breach
// fails with a status that names the bound, and the caller's text is left as
// it was. A file that includes itself stops at the depth cap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TString.h"

namespace Orvel {

enum class TextIncludeStatus : int {
    Ok = 0,
    Damaged,     // the protected envelope of an include is damaged
    TooLarge,    // an included file, or the text after an include, exceeds maxTextSize
    TooDeep,     // includes nested deeper than maxIncludeDepth
    TooMany,     // more than maxIncludes directives in all
    UnsafeName,  // a name that could leave the resource folder
};

struct TextIncludeLimits {
    uint32_t maxTextSize = 16u << 20;  // bytes of any file and of the text after any include
    uint32_t maxIncludeDepth = 16;     // the main text is depth 0, its includes depth 1
    uint32_t maxIncludes = 256;        // directives resolved per text, missing ones too
};

// Where "#include" names are read from. Names reach it only after the safety
// check (IsSafeIncludeName).
class TextIncludeSource {
public:
    enum Result { Found, NotFound, TooLarge };
    virtual ~TextIncludeSource() = default;
    // Fills `out` with the raw bytes of the named file (still protected, if it
    // is), at most maxSize of them; a file that is larger gives TooLarge.
    virtual Result Read(const char* name, size_t maxSize, StringDynA& out) = 0;
};

// The program's resource folder (PathBuilder root 0).
class TextIncludeSource_Resources : public TextIncludeSource {
public:
    Result Read(const char* name, size_t maxSize, StringDynA& out) override;
    static TextIncludeSource_Resources& Instance();
};

constexpr uint32_t kMaxIncludeName = 255;

// First occurrence of the needle in text[from, size), or size when there is
// none (also for an empty needle). Reads only up to the hit: the sanitizers'
// memmem checks the whole rest of the text on every call, which made
// searching a long text from place to place quadratic.
size_t FindInText(const std::vector<char>& text, size_t from, const char* needle, size_t needleLength);

// Whether an include name stays inside the folder it is resolved against.
bool IsSafeIncludeName(const char* name, size_t length);

// Expands the includes of `text` in place; a null source reads the resource
// folder. `includeCount`, when given, receives the directives met (also after
// a failure, up to where it stopped). On failure the text is partly expanded:
// callers that keep the text work on a copy (the StringDynA form does).
TextIncludeStatus ExpandTextIncludes(std::vector<char>& text, const TextIncludeLimits& limits,
                                     TextIncludeSource* source = nullptr, uint32_t* includeCount = nullptr);
// The same on a string; on failure `text` is left unchanged.
TextIncludeStatus ExpandTextIncludes(StringDynA& text, const TextIncludeLimits& limits,
                                     TextIncludeSource* source = nullptr, uint32_t* includeCount = nullptr);

}  // namespace Orvel
