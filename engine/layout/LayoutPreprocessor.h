#pragma once
// The text stage of reading a layout file: reading (and unprotecting) the file,
// then "#include", "#define ... #enddef" and macro expansion, before the XML
// reader sees the text.
//
// Layout files are outside input, so every step is bounded (LayoutTextLimits)
// and a breach is a failure of the whole preprocessing with a status that says
// which bound was hit; the caller's text is left as it was. Nothing here ever
// loops without end: a file that includes itself stops at the include depth,
// and a macro whose body names itself stops at the pass, expansion, work or
// size cap (LayoutTextStatus::ExpansionRunaway).
//
// The rules, in the order they run over the text:
//  1. Includes. "#include name": the name starts one character after
//     "#include" and runs to the next blank, tab, LF or CR. The file is read
//     from the resource folder and unprotected; a missing file (or an empty
//     name) inserts nothing. The directive is replaced by the file's text and
//     the scan goes on at the start of what was inserted, so included files
//     may include further files. Names are refused (UnsafeIncludeName) when
//     they could leave the resource folder: an absolute name ("/" or "\" at
//     the start), a ".." component, control characters, more than 255 bytes.
//     A damaged protected include fails the whole text (Damaged).
//  2. Definitions. "#define NAME body #enddef": the name starts one character
//     after "#define" and runs to the next blank, tab, LF or CR; blanks, tabs
//     and line breaks after it are skipped; the body runs to the next
//     "#enddef", without one or two line-break characters right before it.
//     Every block is cut out of the text; definitions keep their order. An
//     empty name (BadDefineName) or a missing "#enddef" (UnterminatedDefine)
//     fails.
//  3. Expansion. Passes repeat until one makes no replacement; in each pass
//     every definition in order replaces every occurrence of its name (plain
//     search: also inside longer words). "NAME(a, b, ...)" reads arguments up
//     to the first ")" outside quotes: "," separates them, '"' or '\'' quote
//     (the quotes are removed; inside them "," and ")" are plain text, and a
//     backslash right before the quoting character stands for that character),
//     blanks are kept as written, parentheses do not nest, at most 20 are kept
//     (further ones are read and dropped); a list without its ")" fails
//     (UnterminatedArguments). "NAME()" has no arguments. In a copy of the body
//     "$0".."$9" become the arguments, and with more than 10 arguments "$10"..
//     "$19" are read as two digits; a reference to a missing argument is
//     removed. "$#defnr" becomes the number of expansions made before this one
//     in the text (0 for the first). "$#rnd N" (blanks before the digits
//     allowed) becomes a number drawn from the engine's RandomGenerator modulo
//     N; without digits, or with N 0, it becomes "0" and draws nothing.
//     Without "(" the name is replaced by the body unchanged (no "$"
//     substitution). Every replacement counts one expansion.
#include <cstddef>
#include <cstdint>

#include "engine/core/Array.h"
#include "engine/core/TString.h"
#include "engine/core/TextIncludes.h"

namespace Orvel {

class RandomGenerator;

enum class LayoutTextStatus : int {
    Ok = 0,
    Missing,                // the layout file could not be read (absent, empty, not a file)
    Damaged,                // the protected envelope of the file or of an include is damaged
    TooLarge,               // a file, or the text after an include, exceeds maxTextSize
    IncludeTooDeep,         // includes nested deeper than maxIncludeDepth
    TooManyIncludes,        // more than maxIncludes "#include" directives in all
    UnsafeIncludeName,      // an include name that could leave the resource folder
    UnterminatedDefine,     // "#define" without "#enddef"
    BadDefineName,          // "#define" with an empty name
    TooManyDefines,         // more than maxDefines definitions
    UnterminatedArguments,  // "NAME(" without its ")"
    ExpansionRunaway,       // expansion did not settle within its caps (e.g. a self-naming macro)
};

// A short English name of the status for messages ("ok", "include too deep", ...).
const char* LayoutTextStatusName(LayoutTextStatus status);

// The program's layouts are a few kilobytes and expand to a few hundred; the
// caps leave a wide margin while keeping a hostile file's cost to well under a
// second.
struct LayoutTextLimits {
    uint32_t maxTextSize = 4u << 20;  // bytes of any file and of the text at any stage
    uint32_t maxIncludeDepth = 16;    // the main file is depth 0, its includes depth 1
    uint32_t maxIncludes = 256;       // directives resolved per text, missing ones too
    uint32_t maxDefines = 4096;
    uint32_t maxPasses = 64;               // expansion passes, the last (quiet) one included
    uint32_t maxExpansions = 1u << 18;     // replacements in all passes
    uint64_t maxWork = uint64_t(1) << 26;  // bytes searched and written by the expansion
};

// Includes are the program's one include stage (engine/core/TextIncludes.h),
// which the particle effects use too.
using LayoutIncludeSource = TextIncludeSource;
using LayoutIncludeSource_Resources = TextIncludeSource_Resources;

class LayoutPreprocessor {
public:
    static constexpr uint32_t kMaxArguments = 20;
    static constexpr uint32_t kMaxIncludeName = Orvel::kMaxIncludeName;

    struct Definition {
        StringDynA name;
        StringDynA body;
    };

    // Reads includes from the resource folder and draws "$#rnd" from
    // RandomGenerator::Instance(), with the default limits.
    LayoutPreprocessor();
    LayoutPreprocessor(const LayoutPreprocessor&) = delete;
    LayoutPreprocessor& operator=(const LayoutPreprocessor&) = delete;

    // Null restores the default. The objects are borrowed and must outlive the calls.
    void SetIncludeSource(LayoutIncludeSource* source);
    void SetRandom(RandomGenerator* random);
    void SetLimits(const LayoutTextLimits& limits) { limits_ = limits; }
    // The limits every preprocessor made afterwards starts with (the layout
    // loader's too): a fuzzer keeps each input's work small with it.
    static void SetDefaultLimits(const LayoutTextLimits& limits);
    const LayoutTextLimits& Limits() const { return limits_; }

    // Reads the file at a complete path and unprotects it. On failure `text`
    // is empty.
    LayoutTextStatus ReadFile(const char* path, StringDynA& text) const;
    // Runs includes, definitions and expansion on `text` in place. On failure
    // `text` is left unchanged.
    LayoutTextStatus Preprocess(StringDynA& text);
    // ReadFile, then Preprocess; on failure `text` is empty.
    LayoutTextStatus LoadFile(const char* path, StringDynA& text);
    // LoadFile of a name in the resource folder (PathBuilder root 0), as the
    // screens name their layouts ("layout_menu.xml").
    LayoutTextStatus LoadResourceFile(const char* name, StringDynA& text);

    // What the last Preprocess did (also after a failure, up to where it stopped).
    uint32_t IncludeCount() const { return includeCount_; }
    // After a failure of the definitions or their expansion: the included
    // file (of the first 16) that fails the same way on its own, so that a
    // damaged include is named rather than the files that include it; empty
    // when no include does.
    const StringDynA& FailedInclude() const { return failedInclude_; }
    uint32_t ExpansionCount() const { return expansionCount_; }
    uint32_t PassCount() const { return passCount_; }
    uint32_t DefinitionCount() const { return definitions_.Count(); }
    const Definition* DefinitionAt(uint32_t i) const { return i < definitions_.Count() ? definitions_[i] : nullptr; }

    // Whether an include name stays inside the folder it is resolved against.
    static bool IsSafeIncludeName(const char* name, size_t length) { return Orvel::IsSafeIncludeName(name, length); }

private:
    struct Work;
    LayoutTextStatus RunIncludes(Work& w);
    LayoutTextStatus RunDefinitions(Work& w);
    LayoutTextStatus RunExpansion(Work& w);
    // Sets failedInclude_ to the first of `names` that fails on its own.
    void FindFailedInclude(const Array<StringDynA*, DeletePolicy_Delete>& names);

    LayoutIncludeSource* source_ = nullptr;
    RandomGenerator* random_ = nullptr;
    LayoutTextLimits limits_;
    Array<Definition*, DeletePolicy_Delete> definitions_;
    uint32_t includeCount_ = 0;
    StringDynA failedInclude_;
    bool blameIncludes_ = true;
    uint32_t expansionCount_ = 0;
    uint32_t passCount_ = 0;
};

}  // namespace Orvel
