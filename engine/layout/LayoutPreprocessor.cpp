/*
 * Turns a layout file's text into what the XML reader gets, in three stages that share one Work:
 * RunIncludes splices included files in, RunDefinitions cuts each "#define NAME ... #enddef" block
 * out into definitions_, and RunExpansion replaces every definition's name until a whole pass
 * changes nothing. The rewriting stages write into Work::out and swap it with Work::text, so each
 * stage reads the previous result. Preprocess wraps the include source in a RecordingSource; after
 * a definition or expansion failure, FindFailedInclude runs each recorded include on its own and
 * names the first that fails the same way. Every loop is bounded by limits_, and the caller's text
 * is overwritten only on success.
 */
#include "LayoutPreprocessor.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/RandomGenerator.h"

namespace Orvel {

namespace {

// Lengths leave out the string's null, so kDefineLength is 7 and a name begins at at + 8, one
// character after the directive.
constexpr char kDefine[] = "#define";
constexpr size_t kDefineLength = sizeof(kDefine) - 1;
constexpr char kEndDef[] = "#enddef";
constexpr size_t kEndDefLength = sizeof(kEndDef) - 1;

// Characters that end a definition's name; the same set is skipped between the name and its body.
bool EndsName(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// First occurrence of the needle in text[from, size), or size when there is none.
size_t Find(const std::vector<char>& text, size_t from, const char* needle, size_t needleLength) {
    return FindInText(text, from, needle, needleLength);
}

// Copied into each preprocessor when it is constructed, so SetDefaultLimits changes only
// preprocessors made after the call.
LayoutTextLimits g_defaultLimits;

void Append(std::vector<char>& out, const char* p, size_t n) {
    if (n) out.insert(out.end(), p, p + n);
}

// Writes v in decimal without leading zeros; ten digits hold the largest uint32_t (4294967295),
// and 0 still writes "0" because the loop body runs once. Example: 305 collects '5', '0', '3' and
// pushes them back in reverse.
void AppendUnsigned(std::vector<char>& out, uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10u);
        v /= 10u;
    } while (v);
    while (n) out.push_back(digits[--n]);
}

// An empty result clears the string rather than setting it from the vector's data.
void Assign(StringDynA& s, const std::vector<char>& v) {
    if (v.empty())
        s.Clear();
    else
        s.Set(v.data(), static_cast<int>(v.size()));
}

}  // namespace

struct LayoutPreprocessor::Work {
    std::vector<char> text;
    std::vector<char> out;  // the expansion writes here and swaps
    // Arguments of the call being expanded: the texts back to back, with bounds.
    std::vector<char> argText;
    // argStart[k] is where argument k begins in argText and argStart[k + 1] where it ends, so 20
    // arguments need 21 bounds. The arguments "a" and "bc" give argText "abc" and bounds 0, 1, 3.
    size_t argStart[kMaxArguments + 1] = {};
    uint32_t argCount = 0;  // given arguments, at most kMaxArguments
    // Bytes searched and written by the expansion so far, checked against limits_.maxWork.
    uint64_t work = 0;
};

// Every enumerator has a case; "unknown" is returned only for a value outside the enum.
const char* LayoutTextStatusName(LayoutTextStatus status) {
    switch (status) {
        case LayoutTextStatus::Ok: return "ok";
        case LayoutTextStatus::Missing: return "file missing";
        case LayoutTextStatus::Damaged: return "protected file damaged";
        case LayoutTextStatus::TooLarge: return "text too large";
        case LayoutTextStatus::IncludeTooDeep: return "includes nested too deep";
        case LayoutTextStatus::TooManyIncludes: return "too many includes";
        case LayoutTextStatus::UnsafeIncludeName: return "include name outside the resource folder";
        case LayoutTextStatus::UnterminatedDefine: return "#define without #enddef";
        case LayoutTextStatus::BadDefineName: return "#define without a name";
        case LayoutTextStatus::TooManyDefines: return "too many definitions";
        case LayoutTextStatus::UnterminatedArguments: return "macro arguments without )";
        case LayoutTextStatus::ExpansionRunaway: return "macro expansion does not end";
    }
    return "unknown";
}

namespace {

// Passes the reads on and keeps the names of the files found, in order.
class RecordingSource : public TextIncludeSource {
public:
    // At most 16 distinct found names are kept, which bounds how many includes FindFailedInclude
    // reloads.
    static constexpr uint32_t kMaxNames = 16;
    explicit RecordingSource(TextIncludeSource& source) : source_(source) {}
    // The result is passed on unchanged; only reads that found a file are recorded, and a name
    // already listed is not added again.
    Result Read(const char* name, size_t maxSize, StringDynA& out) override {
        const Result result = source_.Read(name, maxSize, out);
        if (result == Found && names.Count() < kMaxNames) {
            bool known = false;
            for (const StringDynA* n : names) known = known || n->Equals(name);
            if (!known) names.Add(std::make_unique<StringDynA>(name));
        }
        return result;
    }
    Array<StringDynA*, DeletePolicy_Delete> names;

private:
    TextIncludeSource& source_;
};

}  // namespace

LayoutPreprocessor::LayoutPreprocessor() : limits_(g_defaultLimits) {}

void LayoutPreprocessor::SetDefaultLimits(const LayoutTextLimits& limits) { g_defaultLimits = limits; }

void LayoutPreprocessor::SetIncludeSource(LayoutIncludeSource* source) { source_ = source; }

void LayoutPreprocessor::SetRandom(RandomGenerator* random) { random_ = random; }

LayoutTextStatus LayoutPreprocessor::ReadFile(const char* path, StringDynA& text) const {
    text.Clear();
    if (!path || !*path) return LayoutTextStatus::Missing;
    std::vector<uint8_t> bytes;
    // When the read fails the file size decides the status: a file larger than maxTextSize is
    // TooLarge, anything else (absent, empty, unreadable) is Missing.
    if (!ReadFilePath(path, bytes, limits_.maxTextSize)) {
        const int64_t size = FileSize(path);
        return size > 0 && static_cast<uint64_t>(size) > limits_.maxTextSize ? LayoutTextStatus::TooLarge
                                                                             : LayoutTextStatus::Missing;
    }
    text.Set(bytes.data(), static_cast<int>(bytes.size()));
    // A failed unprotect leaves text empty and reports Damaged.
    if (!Unprotect(text)) {
        text.Clear();
        return LayoutTextStatus::Damaged;
    }
    // A compressed envelope may unpack to more than the file held.
    if (text.Length() > limits_.maxTextSize) {
        text.Clear();
        return LayoutTextStatus::TooLarge;
    }
    return LayoutTextStatus::Ok;
}

LayoutTextStatus LayoutPreprocessor::LoadFile(const char* path, StringDynA& text) {
    LayoutTextStatus status = ReadFile(path, text);
    if (status == LayoutTextStatus::Ok) status = Preprocess(text);
    // Preprocess leaves the text unchanged on failure, so the text read from the file is cleared
    // here to keep LoadFile's rule that a failure means empty text.
    if (status != LayoutTextStatus::Ok) text.Clear();
    return status;
}

LayoutTextStatus LayoutPreprocessor::LoadResourceFile(const char* name, StringDynA& text) {
    if (!name || !*name) {
        text.Clear();
        return LayoutTextStatus::Missing;
    }
    // The name is resolved under the resource root and then read like any full path.
    const StringDynA path(PathBuilder::Instance().Build(name, RootResources));
    return LoadFile(path.CStr(), text);
}

LayoutTextStatus LayoutPreprocessor::Preprocess(StringDynA& text) {
    // Counters and definitions are reset first, so IncludeCount, ExpansionCount, PassCount and the
    // definitions describe only this call, even when it stops early.
    definitions_.Clear();
    includeCount_ = 0;
    expansionCount_ = 0;
    passCount_ = 0;
    if (text.Length() > limits_.maxTextSize) return LayoutTextStatus::TooLarge;

    failedInclude_.Clear();
    if (text.Length() > limits_.maxTextSize) return LayoutTextStatus::TooLarge;

    Work w;
    w.text.assign(text.CStr(), text.CStr() + text.Length());
    LayoutIncludeSource* given = source_;
    // source_ points at the recording wrapper only while RunIncludes runs and is restored before
    // anything else, so FindFailedInclude and later calls read through the caller's source again.
    RecordingSource recording(given ? *given : LayoutIncludeSource_Resources::Instance());
    source_ = &recording;
    LayoutTextStatus status = RunIncludes(w);
    source_ = given;
    if (status == LayoutTextStatus::Ok) status = RunDefinitions(w);
    if (status == LayoutTextStatus::Ok) status = RunExpansion(w);
    // Statuses from UnterminatedDefine onward are the definition and expansion failures, the only
    // ones that start the include search.
    if (status == LayoutTextStatus::Ok)
        Assign(text, w.text);
    else if (status >= LayoutTextStatus::UnterminatedDefine && blameIncludes_)
        FindFailedInclude(recording.names);
    return status;
}

void LayoutPreprocessor::FindFailedInclude(const Array<StringDynA*, DeletePolicy_Delete>& names) {
    LayoutIncludeSource& source = source_ ? *source_ : LayoutIncludeSource_Resources::Instance();
    for (const StringDynA* name : names) {
        StringDynA text;
        // An include that can no longer be read or unprotected is passed over rather than blamed.
        if (source.Read(name->CStr(), limits_.maxTextSize, text) != LayoutIncludeSource::Found || !Unprotect(text))
            continue;
        // Each file once, with its own includes but without a search of its
        // own: the cost of a failure stays that of a few loads.
        LayoutPreprocessor alone;
        alone.SetIncludeSource(source_);
        alone.SetRandom(random_);
        alone.SetLimits(limits_);
        alone.blameIncludes_ = false;
        // A failure before UnterminatedDefine (a read or include problem) is a different kind, so
        // the file is not named for it; the first file failing with a definition or expansion
        // status is named and the search stops.
        if (alone.Preprocess(text) < LayoutTextStatus::UnterminatedDefine) continue;
        failedInclude_ = *name;
        return;
    }
}

LayoutTextStatus LayoutPreprocessor::RunIncludes(Work& w) {
    TextIncludeLimits limits;
    limits.maxTextSize = limits_.maxTextSize;
    limits.maxIncludeDepth = limits_.maxIncludeDepth;
    limits.maxIncludes = limits_.maxIncludes;
    // The include stage writes its directive count through the pointer, so includeCount_ holds the
    // count it reached, also after a failure.
    switch (ExpandTextIncludes(w.text, limits, source_, &includeCount_)) {
        case TextIncludeStatus::Ok: return LayoutTextStatus::Ok;
        case TextIncludeStatus::Damaged: return LayoutTextStatus::Damaged;
        case TextIncludeStatus::TooLarge: return LayoutTextStatus::TooLarge;
        case TextIncludeStatus::TooDeep: return LayoutTextStatus::IncludeTooDeep;
        case TextIncludeStatus::TooMany: return LayoutTextStatus::TooManyIncludes;
        case TextIncludeStatus::UnsafeName: return LayoutTextStatus::UnsafeIncludeName;
    }
    // Reached only for a status outside the cases above, which is treated as damage.
    return LayoutTextStatus::Damaged;
}

// One scan from left to right: text before each "#define" is copied to out, the block up to
// "#enddef" becomes a Definition, and the scan resumes after "#enddef", so the blocks leave the
// text and the definitions keep file order.
LayoutTextStatus LayoutPreprocessor::RunDefinitions(Work& w) {
    const std::vector<char>& t = w.text;
    std::vector<char>& out = w.out;
    out.clear();
    out.reserve(t.size());
    size_t pos = 0;
    for (;;) {
        const size_t at = Find(t, pos, kDefine, kDefineLength);
        // Find returns t.size() when no "#define" remains, so this Append copies the tail and the
        // loop ends.
        Append(out, t.data() + pos, at - pos);
        if (at >= t.size()) break;

        // The one character after "#define" is skipped whatever it is; when the text ends there,
        // nameStart is t.size() and the empty name fails. In "#define BTN\nbody\n#enddef" the name
        // is "BTN" and the body begins at "body".
        const size_t nameStart = at + kDefineLength + 1 < t.size() ? at + kDefineLength + 1 : t.size();
        size_t nameEnd = nameStart;
        while (nameEnd < t.size() && !EndsName(t[nameEnd])) ++nameEnd;
        if (nameEnd == nameStart) return LayoutTextStatus::BadDefineName;
        size_t bodyStart = nameEnd;
        while (bodyStart < t.size() && EndsName(t[bodyStart])) ++bodyStart;
        const size_t endDef = Find(t, bodyStart, kEndDef, kEndDefLength);
        if (endDef >= t.size()) return LayoutTextStatus::UnterminatedDefine;
        size_t bodyEnd = endDef;
        // At most two line-break characters before "#enddef" are dropped, so "body\n#enddef" and
        // "body\r\n#enddef" both give "body"; a blank line further up stays in the body.
        for (int k = 0; k < 2 && bodyEnd > bodyStart && IsLineBreak(t[bodyEnd - 1]); ++k) --bodyEnd;

        if (definitions_.Count() >= limits_.maxDefines) return LayoutTextStatus::TooManyDefines;
        auto d = std::make_unique<Definition>();
        d->name.Set(t.data() + nameStart, static_cast<int>(nameEnd - nameStart));
        // A body of only blanks and line breaks stays empty, so its name expands to nothing.
        if (bodyEnd > bodyStart) d->body.Set(t.data() + bodyStart, static_cast<int>(bodyEnd - bodyStart));
        if (!definitions_.Add(std::move(d))) return LayoutTextStatus::TooManyDefines;
        // Whatever follows "#enddef" on its line, its line break included, stays in the text.
        pos = endDef + kEndDefLength;
    }
    w.text.swap(out);
    return LayoutTextStatus::Ok;
}

// Each pass tries every definition in order; one found in the text rewrites the whole text into
// out, which is swapped in, so later definitions in the same pass see its result. The final pass
// that replaces nothing counts toward maxPasses too.
LayoutTextStatus LayoutPreprocessor::RunExpansion(Work& w) {
    RandomGenerator& random = random_ ? *random_ : RandomGenerator::Instance();
    std::vector<char>& out = w.out;
    const uint32_t defCount = definitions_.Count();
    // Without definitions no pass is counted.
    if (defCount == 0) return LayoutTextStatus::Ok;

    for (;;) {
        if (passCount_ >= limits_.maxPasses) return LayoutTextStatus::ExpansionRunaway;
        ++passCount_;
        bool replaced = false;
        for (uint32_t di = 0; di < defCount; ++di) {
            const Definition& d = *definitions_[di];
            const std::vector<char>& t = w.text;
            const size_t nameLength = d.name.Length();
            size_t at = Find(t, 0, d.name.CStr(), nameLength);
            // Bytes searched count as work even when the name is absent.
            w.work += at;
            if (at >= t.size()) continue;

            out.clear();
            size_t pos = 0;
            while (at < t.size()) {
                Append(out, t.data() + pos, at - pos);
                if (++expansionCount_ > limits_.maxExpansions) return LayoutTextStatus::ExpansionRunaway;
                // expansionCount_ runs across all definitions and passes, so "$#defnr" numbers
                // expansions through the whole text: the first replacement writes 0, the third 2.
                const uint32_t number = expansionCount_ - 1;  // expansions made before this one
                size_t next = at + nameLength;
                // Only a "(" right after the name opens an argument list; "NAME (" is the plain
                // form followed by " (".
                if (next < t.size() && t[next] == '(') {
                    // Read the arguments up to the first ")" outside quotes.
                    w.argText.clear();
                    w.argCount = 0;
                    w.argStart[0] = 0;
                    uint32_t given = 0;
                    bool seen = false;  // anything (quotes too) in the current argument
                    char quote = 0;
                    bool closed = false;
                    size_t i = next + 1;
                    // Past the 20th argument the count stops rising and no text is stored, so
                    // extra arguments are read and dropped.
                    auto finishArgument = [&]() {
                        if (given < kMaxArguments) {
                            ++given;
                            w.argStart[given] = w.argText.size();
                        }
                        seen = false;
                    };
                    while (i < t.size()) {
                        const char c = t[i];
                        if (quote) {
                            // Inside quotes a backslash directly before the quoting character
                            // stands for that character; any other backslash stays as text.
                            if (c == '\\' && i + 1 < t.size() && t[i + 1] == quote) {
                                if (given < kMaxArguments) w.argText.push_back(quote);
                                i += 2;
                                continue;
                            }
                            if (c == quote)
                                quote = 0;
                            else if (given < kMaxArguments)
                                w.argText.push_back(c);
                            ++i;
                            continue;
                        }
                        // The quote characters are dropped but mark the argument as present, so
                        // NAME("") has one empty argument.
                        if (c == '"' || c == '\'') {
                            quote = c;
                            seen = true;
                            ++i;
                            continue;
                        }
                        if (c == ',') {
                            finishArgument();
                            ++i;
                            continue;
                        }
                        if (c == ')') {
                            // "NAME()" has no arguments; "NAME(a,)" has two.
                            if (seen || given > 0 || !w.argText.empty()) finishArgument();
                            ++i;
                            closed = true;
                            break;
                        }
                        // Blanks are kept as written: NAME(a, "b,c") gives the arguments "a" and "
                        // b,c".
                        seen = true;
                        if (given < kMaxArguments) w.argText.push_back(c);
                        ++i;
                    }
                    // Reaching the end of the text without ")" fails rather than taking the rest
                    // of the text as arguments.
                    if (!closed) return LayoutTextStatus::UnterminatedArguments;
                    w.argCount = given;
                    next = i;

                    // The body with its references filled in.
                    const char* body = d.body.CStr();
                    const size_t bodyLength = d.body.Length();
                    size_t j = 0;
                    while (j < bodyLength) {
                        // The body is copied in runs between "$" signs; each "$" starts one of the
                        // forms below or is copied as itself.
                        const char* dollar = static_cast<const char*>(std::memchr(body + j, '$', bodyLength - j));
                        const size_t stop = dollar ? static_cast<size_t>(dollar - body) : bodyLength;
                        Append(out, body + j, stop - j);
                        j = stop;
                        if (j >= bodyLength) break;
                        const char c1 = j + 1 < bodyLength ? body[j + 1] : '\0';
                        if (IsDigit(c1)) {
                            uint32_t index = static_cast<uint32_t>(c1 - '0');
                            size_t length = 2;
                            // Two digits are read only with more than 10 arguments: with 12, "$11"
                            // is argument 11; with 5, it is argument 1 followed by the text "1".
                            if (w.argCount > 10 && c1 == '1' && j + 2 < bodyLength && IsDigit(body[j + 2])) {
                                index = 10u + static_cast<uint32_t>(body[j + 2] - '0');
                                length = 3;
                            }
                            // A reference to an argument that was not given writes nothing.
                            if (index < w.argCount)
                                Append(out, w.argText.data() + w.argStart[index],
                                       w.argStart[index + 1] - w.argStart[index]);
                            j += length;
                        } else if (bodyLength - j >= 7 && std::memcmp(body + j + 1, "#defnr", 6) == 0) {
                            AppendUnsigned(out, number);
                            j += 7;
                        } else if (bodyLength - j >= 5 && std::memcmp(body + j + 1, "#rnd", 4) == 0) {
                            // "$#rnd 6" skips the blank, reads 6 and writes Next() % 6, a number
                            // from 0 to 5; values beyond the uint32_t range are clamped to
                            // 4294967295.
                            size_t k = j + 5;
                            while (k < bodyLength && (body[k] == ' ' || body[k] == '\t')) ++k;
                            uint64_t n = 0;
                            const size_t digitsStart = k;
                            while (k < bodyLength && IsDigit(body[k])) {
                                n = n * 10u + static_cast<uint64_t>(body[k] - '0');
                                if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
                                ++k;
                            }
                            // Without digits only "$#rnd" itself is consumed and replaced by "0",
                            // so the skipped blanks stay in the output and nothing is drawn.
                            if (k == digitsStart) {
                                out.push_back('0');
                                j += 5;
                            } else {
                                // N of 0 writes 0 without a draw instead of taking a remainder by
                                // zero.
                                AppendUnsigned(out, n ? random.Next() % static_cast<uint32_t>(n) : 0u);
                                j = k;
                            }
                        } else {
                            // Any other "$" is copied and the scan goes on at the next character.
                            out.push_back('$');
                            ++j;
                        }
                    }
                    w.work += bodyLength;
                } else {
                    // Without "(" the body is copied as written, so "$0" or "$#rnd" in it stays
                    // literal.
                    Append(out, d.body.CStr(), d.body.Length());
                }
                w.work += (next - at) + d.body.Length();
                pos = next;
                // Checks the size the finished text would reach (output so far plus the unread
                // rest), so a growing expansion fails as soon as it passes maxTextSize.
                if (out.size() + (t.size() - pos) > limits_.maxTextSize || w.work > limits_.maxWork)
                    return LayoutTextStatus::ExpansionRunaway;
                // The search goes on in the old text after the replaced call, so what was just
                // written is not searched for this definition; a body naming its own definition is
                // found in the next pass, where the pass, expansion, size and work caps end it.
                const size_t found = Find(t, pos, d.name.CStr(), nameLength);
                w.work += found - pos;
                at = found;
            }
            // Copies the text after the last occurrence, then swaps so w.text holds the rewritten
            // text for the next definition.
            Append(out, t.data() + pos, t.size() - pos);
            w.work += t.size();
            if (w.work > limits_.maxWork) return LayoutTextStatus::ExpansionRunaway;
            w.text.swap(out);
            replaced = true;
        }
        if (!replaced) return LayoutTextStatus::Ok;
    }
}

}  // namespace Orvel
