#pragma once
// The single store of user options: named text values, read from
// "settings.dat" (root 7) at start-up and written back at shutdown.
#include <cstddef>

#include "Array.h"
#include "NameId.h"
#include "SimpleXML.h"
#include "TString.h"

namespace Orvel {

// Fixed-point text with eight decimals, the form numbers are written in
// ("-", integer part, ".", the fraction times 10^8 truncated and zero-padded;
// exactly 0 and anything not finite is "0.0").
void FormatFixed8(float value, StringDynA& out);

class Settings_Value {
public:
    NameId id = 0;
    StringDynA name;
    StringDynA value;
    StringDynA defaultValue;
    bool persistent = false;
    virtual ~Settings_Value() = default;
};

// Told about side effects of options by name id; the game manager implements it.
// OnSettingApplied is called only for the options that have one: "fullscreen",
// "language", "music", "sound" and "tate" (whose value is already 0..2 or
// cleared by then). It runs when Set changes such an option and for each of
// them, in list order, from ApplyAll and at the end of a load.
class SettingsObserver {
public:
    virtual ~SettingsObserver() = default;
    virtual void OnSettingApplied(NameId id, const StringDynA& value) = 0;
    virtual void OnSettingsLoaded() = 0;
};

class Settings : public SimpleXML {
public:
    // A settings file larger than this is refused (defaults stay).
    static constexpr uint32_t kMaxFileSize = 4u << 20;
    // At most this many options unknown to the program are ever taken from files.
    static constexpr uint32_t kMaxOptionsFromFile = 4096;

    static Settings& Instance();

    void Register(const char* name, const char* defaultValue, bool persistent);
    const StringDynA& Get(const char* name) const;
    const StringDynA& Get(NameId id) const;
    bool Exists(const char* name) const;
    bool Exists(NameId id) const;
    bool Set(NameId id, const char* text);
    bool Set(const char* name, const char* text);
    void SetBool(const char* name, bool flag);
    void SetInt(const char* name, int value);
    void SetInt(NameId id, int value);
    void SetUInt(const char* name, unsigned value);
    void SetFloat(NameId id, float value);
    void SetFloat(const char* name, float value);
    void Remove(const char* name);
    void ResetAll();
    // Applies every option's side effect in list order (first frame, after Load).
    void ApplyAll();

    // The settings file in the user data folder; a mode that keeps its writes
    // apart reads the player's file and saves to its own (PathBuilder::WritePath).
    virtual bool Load();
    virtual bool Save();
    // Load and Save with another file (tests, tools). LoadFrom runs the whole
    // load (reset, read, side effects, notification); true when the file was
    // read as a settings file. A file that is there but cannot be read (too
    // large, not a settings file, no access) leaves the defaults and is not
    // lost: it is renamed to path + ".unreadable-YYYYMMDD-HHMMSS", which
    // standard error reports. If even that fails, SaveTo leaves that path alone.
    // LoadFrom also tries whether the file can be written (CanWriteFileAtomic):
    // when it cannot, standard error says so once and CanKeepChanges is false
    // until a load finds it writable. A failed SaveTo says so on standard
    // error, once per file.
    bool LoadFrom(const char* path);
    bool SaveTo(const char* path);
    // Whether changed options can be saved to the file last loaded (the
    // options screen says when they cannot).
    bool CanKeepChanges() const { return canKeepChanges; }
    // The whole load with the file's bytes already in memory (n bytes, need not
    // be terminated); false (and the defaults) when the text is larger than
    // kMaxFileSize or is not a settings file: one root element "settings"
    // that is closed.
    bool LoadFromText(const char* text, size_t n);
    // The exact text Save writes. Values are written with "&", double quotes,
    // "<", ">" and control characters other than tab and line feed as
    // entities, so every value reads back as it was; options whose names
    // fail IsOptionName are left out.
    void BuildFileText(StringDynA& out) const;
    // A name the file can hold: well-formed UTF-8 of which every character
    // may appear in an XML name (letters of any script, digits, "_", "-", ".",
    // ":", combining marks, ...). Blanks, quotes, "<", ">", "/", "=", "&",
    // control characters and broken UTF-8 would break the file.
    static bool IsOptionName(const char* name);

    void SetObserver(SettingsObserver* o) { observer = o; }
    float SoundVolume() const { return soundVolume; }
    float MusicVolume() const { return musicVolume; }
    uint32_t Count() const { return values.Count(); }
    const Settings_Value* At(uint32_t i) const { return values[i]; }

    Settings();
    ~Settings() override;

protected:
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override;
    bool OnDocumentEnd() override;

private:
    Settings_Value* Find(NameId id) const;
    void RefreshVolumes();
    void ApplySideEffect(Settings_Value& v);
    // Reads the text (null: nothing) and finishes the load; false when the
    // text was not a settings file, and then nothing of it is kept.
    bool ParseText(const char* text);
    // Renames an unreadable settings file out of the way and says so.
    void KeepUnreadable(const char* path, const char* why);

    Array<Settings_Value*, DeletePolicy_Delete> values;
    StringDynA scratch;
    SettingsObserver* observer = nullptr;
    float soundVolume = 1.0f;
    float musicVolume = 1.0f;
    uint32_t acceptedFromFile = 0;  // unknown options taken from files so far
    // What the text being read turned out to be.
    bool rootIsSettings = false;
    bool rootSeen = false;
    bool documentClosed = false;
    // An unreadable file that could not be renamed: saving must not replace it.
    StringDynA doNotReplace;
    bool canKeepChanges = true;
    // The file whose failure to save was reported (reported once).
    StringDynA unsavablePath;
    // While Load reads the player's file in a mode that keeps its writes
    // apart (PathBuilder::KeepWritesApart): a damaged file stays where it is.
    bool leavePlayersFile = false;
    void CheckCanKeep(const char* path);
    bool LoadFromFile(const char* path);
};

}  // namespace Orvel
