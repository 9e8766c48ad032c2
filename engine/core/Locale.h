#pragma once
// The texts every screen shows, looked up by the NameId of their key. One
// language file ("locale_<lang>.xml" in the resource folder) is loaded at a
// time, English when the chosen one cannot be read or is damaged (the texts
// built into the program when the English file cannot be used either), with
// an optional patch file ("locale_patch.xml") whose "concat" groups join texts.
#include <cstdint>

#include "Array.h"
#include "NameId.h"
#include "SimpleXML.h"
#include "TString.h"

namespace Orvel {

struct LocaleString {
    StringDynA text;
    NameId id = 0;
};

class Locale {
public:
    Locale() = default;
    virtual ~Locale() = default;
    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;

    // Replaces the text of the key, adding the key when it is new.
    void Set(NameId id, const char* text);
    LocaleString* Find(NameId id);
    // The text of the key, or an empty text.
    const StringDynA& Get(NameId id);
    const StringDynA& GetByKey(const char* key) { return Get(HashName(key)); }
    // "%key" gives the key's text; "%%rest" gives "%rest"; anything else stays.
    const StringDynA& Translate(const StringDynA& text);
    // The same for plain strings: null and "%%..." give the empty text.
    const char* Translate(const char* text);
    // A text used as a printf format: the key's text when its conversions are
    // exactly `conversions` in order (their letters, e.g. "dd" for two
    // numbers, "%%" counts as none), otherwise `fallback`. A language file is
    // outside input; a format it brings must not read what is not passed.
    const char* FormatText(const char* key, const char* conversions, const char* fallback);
    static bool ConversionsMatch(const char* format, const char* conversions);
    // Every text one after another (fonts render the glyphs they need from it).
    void AllTexts(StringDynA& out) const;
    void Clear();
    // Removes the key (the patch's "concat" groups use it).
    void Remove(NameId id);
    uint32_t Count() const { return strings.Count(); }

    char marker = '%';

protected:
    Array<LocaleString*, DeletePolicy_Delete> strings;
    StringDynA scratch;
    bool unsorted = false;
};

// Told after every load of the locale (the game manager reloads its layouts then).
class LocaleListener {
public:
    virtual ~LocaleListener() = default;
    virtual void OnLocaleLoaded() = 0;
};

class LocaleManager : public Locale {
public:
    static constexpr const char* kBaseName = "locale.xml";
    static constexpr const char* kPatchName = "locale_patch.xml";
    static constexpr uint32_t kMaxStrings = 65536;
    static constexpr size_t kMaxFileSize = size_t(8) << 20;

    static LocaleManager& Instance();

    // Loads the language of the setting "language" (default "en"), English when
    // that fails; keys the language lacks take their English texts. Then tells
    // the listener.
    bool Load();
    // Loads one language from the resource folder; false when its file cannot
    // be read (the table is then empty) or its envelope is damaged (the table
    // stays as it was).
    bool LoadLanguage(const char* lang);
    // Replaces the table by the texts of a language file's text (unprotected)
    // with an optional patch text joined to it.
    bool ParseLanguage(StringDynA& text, const StringDynA* patch);
    // The language the last successful load read ("" when none).
    const StringDynA& Language() const { return language; }
    // Why the last LoadLanguage or ParseLanguage failed ("<file>: <reason>").
    const StringDynA& Problem() const { return problem; }
    // The English texts built into the program (the text of its English
    // language file, not owned): used when locale_en.xml is missing or
    // damaged, so that the screens are never without words. Null: none.
    static void SetBuiltInEnglish(const char* text);
    // The program's version number that "version" shows (from "version.xml").
    static void SetVersionNumber(uint32_t number);

    LocaleListener* listener = nullptr;

private:
    // English from its file, else the built-in texts; `report` says on
    // standard error when the file could not be used.
    bool LoadEnglish(bool report);
    bool LoadBuiltInEnglish();
    // Names a damaged language file on standard error, once: the files are
    // read again at every reload (start-up reads them more than once), and
    // the same words are not said again until a load goes without them.
    void Warn(const char* line);

    StringDynA language;
    StringDynA problem;
    bool missing = false;  // the last LoadLanguage found no file
    StringDynA reported;   // the lines said since the last load without one, each ended by '\n'
    bool warned = false;   // this load said (or would have said) something
};

}  // namespace Orvel
