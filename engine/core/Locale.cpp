/*
 * Loads one language's texts into a table keyed by NameId and looks them up. Load takes the
 * language from the settings, and LoadLanguage reads and unprotects that file and the optional
 * patch. ParseLanguage puts the patch inside the file's root and runs LocaleFromXML, which fills
 * the table through Set. Set marks the table unsorted, Find sorts it on its next call and then
 * binary-searches, and Remove keeps the order. When a load fails, the English file is tried, then
 * the built-in English, and each warning goes to standard error once until a load passes without
 * one.
 */
#include "Locale.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "FileSystem.h"
#include "PathBuilder.h"
#include "ProtectedText.h"
#include "Settings.h"
#include "SortPointers.h"

namespace Orvel {

namespace {

// A function-local static, so Get can return a reference that stays valid when the key is absent.
const StringDynA& EmptyText() {
    static const StringDynA empty;
    return empty;
}

// Read at the start of every parse, so "version" is set before the file's own elements; an element
// named "version" in the file replaces it, because Set overwrites.
uint32_t g_versionNumber = 0;

// Reads a language file: one element per key with its text in "value", and
// the patch section whose element names join texts.
class LocaleFromXML : public SimpleXML {
public:
    explicit LocaleFromXML(Locale& l) : locale(l) {}

    bool OnDocumentStart() override {
        StringDynA version;
        version.Format("Version: %u", g_versionNumber);
        locale.Set(HashName("version"), version.CStr());
        return true;
    }

    // Outside the patch, each element whose "value" is not empty becomes a key, up to kMaxStrings.
    // Inside it, a patch or concat element starts a group: its first element naming a known key is
    // the target, and each later element's text is added after a newline and its own key removed.
    // For example, concat, a, b, c leaves a as "a\nb\nc" and drops b and c.
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        if (!IsActive()) {
            // Nested conditional elements still count, so their ends balance.
            Condition(HashName(name.CStr()), attributes);
            return true;
        }
        const NameId elementId = HashName(name.CStr());
        if (!inPatch) {
            if (elementId == kPatchElement) {
                inPatch = true;
                patchTarget = 0;
                return true;
            }
            const StringDynA& value = attributes.Get("value");
            if (Condition(elementId, value, StringPairs::Empty())) return true;
            if (!value.IsEmpty() && locale.Count() < LocaleManager::kMaxStrings) locale.Set(elementId, value.CStr());
            return true;
        }
        if (elementId == kPatchElement || elementId == kConcatElement) {
            patchTarget = 0;
            return true;
        }
        if (patchTarget == 0) {
            // A first element naming no known key leaves the target at 0, so the element after it
            // is tried as the target instead.
            if (locale.Find(elementId)) patchTarget = elementId;
            return true;
        }
        if (elementId == patchTarget) return true;  // a key joined to itself would lose its text
        LocaleString* part = locale.Find(elementId);
        LocaleString* target = locale.Find(patchTarget);
        if (part && target) {
            target->text.Append("\n");
            target->text.Append(part->text);
            locale.Remove(elementId);
        }
        return true;
    }

    bool OnElementEnd(const StringDynA& name) override {
        EndCondition(HashName(name.CStr()));
        return true;
    }

private:
    const NameId kPatchElement = HashName("locale_patch");
    const NameId kConcatElement = HashName("concat");
    Locale& locale;
    bool inPatch = false;
    NameId patchTarget = 0;
};

}  // namespace

// The scan is linear because the table may be unsorted at this point. Matching by id keeps the
// keys distinct, which the binary search in Find relies on. When Add fails, the text is dropped. A
// null text is stored as "".
void Locale::Set(NameId id, const char* text) {
    LocaleString* s = nullptr;
    for (uint32_t i = 0; i < strings.Count() && !s; ++i)
        if (strings[i]->id == id) s = strings[i];
    if (!s) {
        auto made = std::make_unique<LocaleString>();
        made->id = id;
        s = made.get();
        if (!strings.Add(std::move(made))) return;
        unsorted = true;
    }
    s->text.Set(text ? text : "");
}

LocaleString* Locale::Find(NameId id) {
    const uint32_t n = strings.Count();
    if (n == 0) return nullptr;
    // Sorting waits until a lookup needs it, so a parse that adds thousands of keys sorts once
    // rather than once per key.
    if (unsorted) {
        SortPointers(strings.Data(), n, [](const LocaleString* a, const LocaleString* b) { return a->id < b->id; });
        unsorted = false;
    }
    // A half-open range [low, high). For n = 5 with the key at index 3: mid 2 is lower, so low =
    // 3; mid 4 is higher, so high = 4; mid 3 matches.
    uint32_t low = 0, high = n;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        const NameId m = strings[mid]->id;
        if (m == id) return strings[mid];
        if (m < id)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

const StringDynA& Locale::Get(NameId id) {
    const LocaleString* s = Find(id);
    return s ? s->text : EmptyText();
}

// The "%%rest" form is copied into scratch without its first marker, so the next such call
// overwrites the text returned here.
const StringDynA& Locale::Translate(const StringDynA& text) {
    if (text.IsEmpty() || text[0] != marker) return text;
    if (text.Length() > 1 && text[1] == marker) {
        scratch.Set(text.CStr() + 1);
        return scratch;
    }
    return Get(HashName(text.CStr() + 1));
}

const char* Locale::Translate(const char* text) {
    if (!text) return "";
    if (text[0] != marker) return text;
    if (text[1] == marker) return "";
    return Get(HashName(text + 1)).CStr();
}

// Walks the format, and each conversion after its flags and width must be the next letter of
// `conversions` and one of d, u or s. For example, "%d of %5u" matches "du". "%x" fails, and "%d"
// against "dd" fails because a letter is left over. A lone "%" at the end fails on its '\0'.
bool Locale::ConversionsMatch(const char* format, const char* conversions) {
    if (!format || !conversions) return false;
    const char* want = conversions;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        // Flags and a fixed width only: no "*" (it would read an argument) and
        // no length modifiers, so the argument types stay those the caller passes.
        while (*p == '-' || *p == '0' || *p == ' ' || *p == '+') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '\0' || *p != *want || std::strchr("dus", *p) == nullptr) return false;
        ++want;
    }
    return *want == '\0';
}

const char* Locale::FormatText(const char* key, const char* conversions, const char* fallback) {
    const StringDynA& text = GetByKey(key);
    return !text.IsEmpty() && ConversionsMatch(text.CStr(), conversions) ? text.CStr() : fallback;
}

// Lengths are summed first so the output grows by a single reservation; 16 bytes are added as
// slack.
void Locale::AllTexts(StringDynA& out) const {
    size_t total = 16;
    for (uint32_t i = 0; i < strings.Count(); ++i) total += static_cast<size_t>(strings[i]->text.Length());
    out.Clear();
    out.Reserve(static_cast<unsigned>(total));
    for (uint32_t i = 0; i < strings.Count(); ++i) out.Append(strings[i]->text);
}

void Locale::Clear() {
    strings.Clear();
    unsorted = false;
}

// Linear search by id; an absent key changes nothing.
void Locale::Remove(NameId id) {
    for (uint32_t i = 0; i < strings.Count(); ++i)
        if (strings[i]->id == id) {
            strings.RemoveAt(i);  // keeps the order, so the table stays sorted
            return;
        }
}

// Made on the heap and never deleted, so the instance stays usable during static destruction at
// exit.
LocaleManager& LocaleManager::Instance() {
    static LocaleManager* instance = new LocaleManager();
    return *instance;
}

void LocaleManager::SetVersionNumber(uint32_t number) { g_versionNumber = number; }

bool LocaleManager::LoadLanguage(const char* lang) {
    // With a language, "locale.xml" becomes "locale_fr.xml" for "fr"; with none, the base name is
    // read as it is.
    StringDynA base(PathBuilder::Instance().Build(kBaseName, RootResources));
    StringDynA fileName(base);
    if (lang && *lang) {
        // The language comes from the settings: a name that could reach
        // outside the resource folder reads no file.
        for (const char* p = lang; *p; ++p)
            if (*p == '/' || *p == '\\' || *p == '.') {
                Clear();
                return false;
            }
        if (fileName.EndsWith(".xml")) fileName.SetLength(fileName.Length() - 4);
        fileName.AppendFormat("_%s.xml", lang);
    }
    problem.Clear();
    std::vector<uint8_t> bytes;
    StringDynA why;
    // A missing or unreadable file empties the table and sets `missing`, which tells Load to fall
    // back without a warning.
    if (!ReadFileExplained(fileName.CStr(), bytes, kMaxFileSize, why)) {
        problem.Format("%s: %s", fileName.CStr(), why.CStr());
        missing = true;
        Clear();
        return false;
    }
    missing = false;
    StringDynA text;
    text.Set(bytes.data(), static_cast<int>(bytes.size()));
    if (!Unprotect(text)) {
        problem.Format("%s: its protected text is damaged", fileName.CStr());
        return false;
    }

    std::vector<uint8_t> patchBytes;
    StringDynA patchPath(PathBuilder::Instance().Build(kPatchName, RootResources));
    StringDynA patch;
    bool havePatch = false;
    if (ReadFilePath(patchPath.CStr(), patchBytes, kMaxFileSize)) {
        patch.Set(patchBytes.data(), static_cast<int>(patchBytes.size()));
        havePatch = Unprotect(patch);
    }
    // A damaged patch is left out rather than taking the language with it.
    const StringDynA unpatched(havePatch ? text : StringDynA());
    bool ok = ParseLanguage(text, havePatch ? &patch : nullptr);
    if (!ok && havePatch) {
        text = unpatched;
        ok = ParseLanguage(text, nullptr);
    }
    if (!ok) {
        StringDynA damage(problem);
        problem.Format("%s: %s", fileName.CStr(), damage.CStr());
        return false;
    }
    language.Set(lang ? lang : "");
    return ok;
}

namespace {
const char* g_builtInEnglish = nullptr;
}  // namespace

void LocaleManager::SetBuiltInEnglish(const char* text) { g_builtInEnglish = text; }

bool LocaleManager::LoadBuiltInEnglish() {
    if (!g_builtInEnglish) return false;
    StringDynA text(g_builtInEnglish);
    if (!ParseLanguage(text, nullptr)) return false;
    language.Set("en");
    return true;
}

bool LocaleManager::LoadEnglish(bool report) {
    if (LoadLanguage("en")) return true;
    // Copied before the built-in parse, because ParseLanguage may overwrite `problem`.
    const StringDynA why(problem);
    const bool builtIn = LoadBuiltInEnglish();
    if (report) {
        StringDynA line;
        line.Format("the language file %s; %s", why.CStr(),
                    builtIn ? "the built-in English texts are used"
                            : "there are no texts (install the game's resources again)");
        Warn(line.CStr());
    }
    return builtIn;
}

// `warned` is set even when the line is held back, so Load keeps the record of lines said for as
// long as they recur.
void LocaleManager::Warn(const char* line) {
    warned = true;
    StringDynA said(line);
    said.Append("\n");
    if (!reported.IsEmpty() && std::strstr(reported.CStr(), said.CStr())) return;
    reported.Append(said);
    std::fprintf(stderr, "detonaut: %s", said.CStr());
}

// The patch goes inside the root element: every "</locale>" is removed, the patch is appended, and
// one closing tag is put back after it.
bool LocaleManager::ParseLanguage(StringDynA& text, const StringDynA* patch) {
    if (patch) {
        text.ReplaceAll("</locale>", "");
        text.Append(*patch);
        text.Append("</locale>");
    }
    Clear();
    LocaleFromXML reader(*this);
    reader.keepWhitespace = true;
    const bool ok = reader.Parse(text.CStr());
    reader.Reset();
    if (const char* damage = reader.WholeDocumentProblem()) {
        // A cut or garbled file would show some screens without their texts:
        // none of it counts, and the caller falls back to English.
        problem.Set(damage);
        Clear();
        return false;
    }
    return ok;
}

bool LocaleManager::Load() {
    // The temporary English table is a separate LocaleManager with no listener, and only keys
    // missing from this table take its texts.
    const StringDynA lang(Settings::Instance().Get("language"));
    const char* chosen = lang.IsEmpty() ? "en" : lang.CStr();
    warned = false;
    bool ok = LoadLanguage(chosen);
    if (!ok) {
        // A language without a file falls back to English quietly; a damaged
        // file is worth a word.
        if (!missing && std::strcmp(chosen, "en") != 0) {
            StringDynA line;
            line.Format("the language file %s; the English texts are used", problem.CStr());
            Warn(line.CStr());
        }
        ok = LoadEnglish(true);
    } else if (std::strcmp(chosen, "en") != 0) {
        // A language file that lacks a text shows the English one rather than
        // nothing (a translation may lag behind the program).
        LocaleManager english;
        if (english.LoadEnglish(false))
            for (uint32_t i = 0; i < english.strings.Count(); ++i) {
                const LocaleString* s = english.strings[i];
                if (!Find(s->id)) Set(s->id, s->text.CStr());
            }
    }
    // Once a load says nothing, the record is dropped, so a problem that comes back later is
    // reported again.
    if (!warned) reported.Clear();
    if (listener) listener->OnLocaleLoaded();
    return ok;
}

}  // namespace Orvel
