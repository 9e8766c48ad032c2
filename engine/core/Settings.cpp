/*
 * Keeps the game's options as named text values with defaults, reads them from and writes them to
 * a file of the form <settings><name value="..."/></settings>, and tells an observer about
 * changes. Load works out the read and write paths. LoadFromFile reads the file and ParseText
 * parses it; Parse calls OnElementStart for each element and OnDocumentEnd when the document ends.
 * ParseText drops whatever a text that is not a whole settings document added. An unreadable file
 * is moved aside or, failing that, recorded in doNotReplace so that SaveTo never writes over it.
 * unsavablePath makes each write failure print on standard error only once per path.
 */
#include "Settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileSystem.h"
#include "PathBuilder.h"
#include "Utf8.h"

namespace Orvel {

namespace {

constexpr char kFileName[] = "settings.dat";

// Hashes of the option names the code tests against, computed once on the first call to K().
struct Ids {
    NameId settings = HashName("settings");
    NameId sound = HashName("sound");
    NameId music = HashName("music");
    NameId fullscreen = HashName("fullscreen");
    NameId language = HashName("language");
    NameId tate = HashName("tate");
};

const Ids& K() {
    static const Ids ids;
    return ids;
}

// The cached volumes are used as gains: keep them within 0..1 whatever the file says.
float Volume(const StringDynA& text) {
    // For example, "1.5" gives 1, "-0.2" gives 0 and "0.25" stays 0.25.
    const float v = text.ToFloat();
    if (!(v >= 0.0f)) return 0.0f;  // also NaN
    return v > 1.0f ? 1.0f : v;
}

// Escapes a value for a double-quoted attribute. &, ", < and > become entities, and tab and LF are
// copied as they are. Other bytes below 32 become numeric references, so byte 13 becomes "&#13;".
// Bytes from 128 up are copied unchanged, so UTF-8 sequences stay whole.
void AppendEscaped(StringDynA& out, const StringDynA& value) {
    const char* p = value.CStr();
    for (uint32_t i = 0; i < value.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        switch (c) {
            case '&': out.Append("&amp;"); break;
            case '"': out.Append("&quot;"); break;
            case '<': out.Append("&lt;"); break;
            case '>': out.Append("&gt;"); break;
            case '\t':
            case '\n': out.AppendChar(static_cast<char>(c)); break;
            default:
                // The reader turns a raw CR into LF and stops at a raw NUL.
                if (c < 32) {
                    out.AppendFormat("&#%u;", static_cast<unsigned>(c));
                } else {
                    out.AppendChar(static_cast<char>(c));
                }
        }
    }
}

// A character that may appear in an XML name (the NameChar production).
bool IsXmlNameChar(uint32_t c) {
    // ASCII letters, digits and the allowed punctuation are tested first. The table holds the
    // remaining ranges, so a code point such as 0x3042 falls in {0x3001, 0xD7FF} and is accepted.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c == ':' || c == '_' || c == '-' || c == '.' || c == 0xB7) return true;
    static const struct {
        uint32_t first, last;
    } kRanges[] = {
        {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x300, 0x36F},     {0x370, 0x37D},
        {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x203F, 0x2040}, {0x2070, 0x218F},   {0x2C00, 0x2FEF},
        {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
    };
    for (const auto& r : kRanges)
        if (c >= r.first && c <= r.last) return true;
    return false;
}

}  // namespace

// Fixed-point text with eight decimals: "-", integer part, ".", the fraction
// times 10^8 truncated and zero-padded; exactly 0 (and anything not finite) is "0.0".
void FormatFixed8(float value, StringDynA& out) {
    // Trace for 0.1f: as a double it is 0.10000000149..., so whole is 0 and fraction is
    // 10000000.149, giving "0.10000000". For -1.5 the result is "-1.50000000".
    const double v = value;
    if (v == 0.0 || !std::isfinite(v)) {
        out.Set("0.0");
        return;
    }
    const bool negative = v < 0.0;
    const double a = negative ? -v : v;
    const double whole = std::floor(a);
    double fraction = (a - whole) * 1e8;
    // Keeps the fraction to eight digits, so a product that rounds up to 1e8 cannot print a ninth
    // digit.
    if (fraction > 99999999.0) fraction = 99999999.0;
    out.Format("%s%.0f.%08u", negative ? "-" : "", whole, static_cast<unsigned>(fraction));
}

Settings& Settings::Instance() {
    static Settings settings;
    return settings;
}

Settings::Settings() {
    keepWhitespace = true;
    // The game's own option comes first, so it leads the file.
    Register("fullscreen", "1", true);
    Register("sound", "1", true);
    Register("music", "1", true);
    Register("fullscreen", "1", true);
    Register("tate", "0", true);
    Register("language", "en", true);
    Register("lastupdatecheck", "0", true);
    Register("show_fps", "0", true);
    // Copies each default into its value and fills the cached volumes, so both are valid before
    // any file is read.
    ResetAll();
}

Settings::~Settings() = default;

Settings_Value* Settings::Find(NameId id) const {
    for (uint32_t i = 0; i < values.Count(); ++i)
        if (values[i]->id == id) return values[i];
    return nullptr;
}

void Settings::Register(const char* name, const char* defaultValue, bool persistent) {
    // An empty name is ignored, and so is a name already registered, so the first registration's
    // default and persistence stay.
    if (!name || !name[0]) return;
    const NameId id = HashName(name);
    if (Find(id)) return;
    auto v = std::make_unique<Settings_Value>();
    v->id = id;
    v->name.Set(name);
    v->value.Set(defaultValue);
    v->defaultValue.Set(defaultValue);
    v->persistent = persistent;
    values.Add(std::move(v));
}

const StringDynA& Settings::Get(const char* name) const { return Get(HashName(name)); }

const StringDynA& Settings::Get(NameId id) const {
    const Settings_Value* v = Find(id);
    // An unknown name reads as the shared empty text, never null.
    return v ? v->value : StringPairs::Empty();
}

bool Settings::Exists(const char* name) const { return Find(HashName(name)) != nullptr; }
bool Settings::Exists(NameId id) const { return Find(id) != nullptr; }

bool Settings::Set(NameId id, const char* text) {
    Settings_Value* v = Find(id);
    if (!v) return false;
    if (!text) text = "";
    const size_t n = std::strlen(text);
    // Returns false when the text matches the current value byte for byte, so the observer hears
    // only real changes. The volumes are recomputed before the observer runs, so it sees the new
    // gains.
    if (v->value.Length() == n && std::memcmp(v->value.CStr(), text, n) == 0) return false;
    v->value.Set(text);
    if (id == K().sound || id == K().music) RefreshVolumes();
    ApplySideEffect(*v);
    return true;
}

bool Settings::Set(const char* name, const char* text) {
    // Also reached when the value is unchanged; Register then does nothing because the name
    // exists. A truly unknown name becomes an option that is not written to the file, with the
    // text as its default.
    if (!Set(HashName(name), text)) Register(name, text, false);
    return true;
}

void Settings::SetBool(const char* name, bool flag) {
    scratch.Format("%d", flag ? 1 : 0);
    Set(name, scratch.CStr());
}

void Settings::SetInt(const char* name, int value) {
    scratch.Format("%d", value);
    Set(name, scratch.CStr());
}

void Settings::SetInt(NameId id, int value) {
    scratch.Format("%d", value);
    Set(id, scratch.CStr());
}

void Settings::SetUInt(const char* name, unsigned value) {
    scratch.Format("%u", value);
    Set(name, scratch.CStr());
}

void Settings::SetFloat(NameId id, float value) {
    // Goes through FormatFixed8, so 0.5 is stored as "0.50000000".
    FormatFixed8(value, scratch);
    Set(id, scratch.CStr());
}

void Settings::SetFloat(const char* name, float value) {
    FormatFixed8(value, scratch);
    Set(name, scratch.CStr());
}

void Settings::Remove(const char* name) {
    const NameId id = HashName(name);
    for (uint32_t i = 0; i < values.Count(); ++i) {
        if (values[i]->id == id) {
            values.RemoveAt(i);
            return;
        }
    }
}

void Settings::ResetAll() {
    // Restores every option, including ones taken from a file; their default is the text that file
    // held.
    for (uint32_t i = 0; i < values.Count(); ++i) values[i]->value = values[i]->defaultValue;
    RefreshVolumes();
}

void Settings::RefreshVolumes() {
    soundVolume = Volume(Get(K().sound));
    musicVolume = Volume(Get(K().music));
}

void Settings::ApplySideEffect(Settings_Value& v) {
    const Ids& k = K();
    if (v.id == k.tate) {
        // Only the three rotations exist; anything else is cleared and reads as 0.
        const int rotation = v.value.ToInt();
        if (rotation < 0 || rotation > 2) v.value.Clear();
    } else if (v.id != k.fullscreen && v.id != k.language && v.id != k.music && v.id != k.sound) {
        return;
    }
    if (observer) observer->OnSettingApplied(v.id, v.value);
}

void Settings::ApplyAll() {
    // By index: an observer may register options while this runs.
    for (uint32_t i = 0; i < values.Count(); ++i) ApplySideEffect(*values[i]);
}

// Runs for each parsed element. The first element at depth 1 decides whether the document is a
// settings file. Every element not named settings, at any depth, sets the option of its name from
// its value attribute, and an empty or missing attribute gives the default.
bool Settings::OnElementStart(const StringDynA& name, const StringPairs& attributes) {
    const NameId id = name.IsEmpty() ? 0 : HashName(name.CStr());
    if (Depth() == 1 && !rootSeen) {
        rootSeen = true;
        rootIsSettings = !name.IsEmpty() && id == K().settings;
    }
    if (name.IsEmpty()) return true;
    if (id == K().settings) return true;
    const StringDynA& text = attributes.Get("value");
    if (Settings_Value* v = Find(id)) {
        v->value = text.IsEmpty() ? v->defaultValue : text;
        return true;
    }
    // An option of a newer version or another module: keep it and write it back.
    if (acceptedFromFile >= kMaxOptionsFromFile || !IsOptionName(name.CStr())) return true;
    auto v = std::make_unique<Settings_Value>();
    v->id = id;
    v->name = name;
    v->value = text;
    v->defaultValue = text;
    v->persistent = true;
    // The count rises only when Add accepts the entry.
    if (values.Add(std::move(v))) ++acceptedFromFile;
    return true;
}

bool Settings::OnDocumentEnd() {
    documentClosed = true;
    return true;
}

// A null text parses nothing, counts as no settings file and rolls nothing back. Volumes, side
// effects and OnSettingsLoaded run in every case.
bool Settings::ParseText(const char* text) {
    rootSeen = false;
    rootIsSettings = false;
    documentClosed = false;
    const uint32_t countBefore = values.Count();
    const uint32_t acceptedBefore = acceptedFromFile;
    if (text) Parse(text);
    Reset();
    // For example, a text whose root is <config> is rejected, and the options it added are
    // removed.
    const bool settingsFile = text && rootIsSettings && documentClosed;
    if (text && !settingsFile) {
        // Not a settings file (or one cut short): none of it counts.
        while (values.Count() > countBefore) values.RemoveAt(values.Count() - 1);
        acceptedFromFile = acceptedBefore;
        ResetAll();
    }
    RefreshVolumes();
    ApplyAll();
    if (observer) observer->OnSettingsLoaded();
    return settingsFile;
}

bool Settings::LoadFromText(const char* text, size_t n) {
    ResetAll();
    // The text is copied into a NUL-terminated buffer because it need not end in one. A text
    // longer than kMaxFileSize is not parsed, and the defaults stay.
    const bool fits = text != nullptr && n <= kMaxFileSize;
    std::vector<char> copy;
    if (fits) {
        copy.assign(text, text + n);
        copy.push_back(0);
    }
    const bool settingsFile = ParseText(fits ? copy.data() : nullptr);
    return fits && settingsFile;
}

// Sets canKeepChanges by asking whether a file of the current text's size could be written
// atomically at path; a path in doNotReplace never can. Failures print once per path, tracked in
// unsavablePath.
void Settings::CheckCanKeep(const char* path) {
    if (path && doNotReplace.Equals(path)) {
        canKeepChanges = false;  // KeepUnreadable said why
        unsavablePath.Set(path);
        return;
    }
    StringDynA text, why;
    BuildFileText(text);
    canKeepChanges = CanWriteFileAtomic(path, text.Length(), why);
    if (canKeepChanges) {
        unsavablePath.Clear();
        return;
    }
    if (path && unsavablePath.Equals(path)) return;
    unsavablePath.Set(path ? path : "");
    std::fprintf(stderr, "settings: %s cannot be written (%s); changes to the options will not be kept\n",
                 path ? path : "", why.CStr());
}

bool Settings::LoadFrom(const char* path) {
    const bool read = LoadFromFile(path);
    CheckCanKeep(path);
    return read;
}

bool Settings::LoadFromFile(const char* path) {
    ResetAll();
    // Clearing the mark lets a file that has become readable be saved again; KeepUnreadable sets
    // the mark again if the file still fails.
    if (path && doNotReplace.Equals(path)) doNotReplace.Clear();  // looked at again below
    std::vector<uint8_t> bytes;
    const bool read = ReadFilePath(path, bytes, kMaxFileSize);
    if (read) bytes.push_back(0);
    if (ParseText(read ? reinterpret_cast<const char*>(bytes.data()) : nullptr)) return true;
    // The file was read but is not a settings document.
    if (read) {
        KeepUnreadable(path, "it is not a settings file");
        return false;
    }
    // Missing, or empty (nothing in it to keep): the defaults, silently.
    struct stat st;
    // ReadFilePath failed, so stat is used to find out why; a missing path quietly gives the
    // defaults.
    if (!path || !*path || stat(path, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "settings: %s is not a file; the defaults are used\n", path);
        return false;
    }
    if (st.st_size == 0) return false;
    if (static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
        KeepUnreadable(path, "it is larger than 4 MiB");
        return false;
    }
    // Opened only to learn the reason for the message: a failed open gives errno's text, and a
    // successful one means the read stopped short.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    const char* why = fd < 0 ? std::strerror(errno) : "it could not be read to the end";
    if (fd >= 0) close(fd);
    KeepUnreadable(path, why);
    return false;
}

void Settings::KeepUnreadable(const char* path, const char* why) {
    // Load sets leavePlayersFile while reading a file that saves do not go to; nothing is then
    // renamed or marked.
    if (leavePlayersFile) {
        std::fprintf(stderr, "settings: %s could not be read (%s); the defaults are used\n", path, why);
        return;
    }
    StringDynA aside;
    if (MoveAside(path, "unreadable", static_cast<int64_t>(std::time(nullptr)), aside)) {
        std::fprintf(stderr, "settings: %s could not be read (%s); it is kept as %s and the defaults are used\n", path,
                     why, aside.CStr());
        return;
    }
    // The user's options must not be written over at the next save.
    std::fprintf(stderr,
                 "settings: %s could not be read (%s) nor renamed (%s); the defaults are used and the file is "
                 "left as it is\n",
                 path, why, std::strerror(errno));
    doNotReplace.Set(path);
}

bool Settings::IsOptionName(const char* name) {
    if (!name || !name[0]) return false;
    const size_t length = std::strlen(name);
    for (size_t at = 0; at < length;) {
        uint32_t code = 0;
        const uint32_t n = Utf8Decode(name + at, length - at, code);
        if (n == 0 || !IsXmlNameChar(code)) return false;
        at += n;
    }
    return true;
}

// Writes one self-closing element per persistent option in list order, for example
// <settings><sound value="1"/></settings>.
void Settings::BuildFileText(StringDynA& out) const {
    out.Set("<settings>");
    for (uint32_t i = 0; i < values.Count(); ++i) {
        const Settings_Value* v = values[i];
        // A name the reader could not read back would break the whole file.
        if (!v->persistent || v->name.Length() != std::strlen(v->name.CStr()) || !IsOptionName(v->name.CStr()))
            continue;
        out.AppendChar('<');
        out.Append(v->name);
        out.Append(" value=\"");
        AppendEscaped(out, v->value);
        out.Append("\"/>");
    }
    out.Append("</settings>");
}

bool Settings::SaveTo(const char* path) {
    // An empty path and a path in doNotReplace are refused without writing.
    if (!path || !path[0] || doNotReplace.Equals(path)) return false;
    StringDynA text;
    BuildFileText(text);
    if (WriteFileAtomic(path, text.CStr(), text.Length())) {
        if (unsavablePath.Equals(path)) unsavablePath.Clear();
        return true;
    }
    // After a failure, CanWriteFileAtomic is called only to get the reason for the message, which
    // prints once per path.
    canKeepChanges = false;
    if (!unsavablePath.Equals(path)) {
        unsavablePath.Set(path);
        StringDynA why;
        CanWriteFileAtomic(path, text.Length(), why);
        std::fprintf(stderr, "settings: the options could not be saved to %s (%s); the file is left as it was\n", path,
                     why.IsEmpty() ? "the write failed" : why.CStr());
    }
    return false;
}

bool Settings::Load() {
    const StringDynA path(PathBuilder::Instance().Build(kFileName, RootData));
    // path is where the file is read from; writePath is where saves go, and the two differ in a
    // mode that keeps its writes apart.
    const StringDynA writePath(PathBuilder::Instance().WritePath(path.CStr()));
    // The folder is made now, so that whether the file can be written is known.
    CreateFolderFor(writePath.CStr());
    // When the paths match, LoadFrom reads the file and then checks that the same file can be
    // written.
    if (writePath.Equals(path)) return LoadFrom(path.CStr());
    // A mode that keeps its writes apart reads the player's file and never
    // changes it, not even to move a damaged one aside.
    leavePlayersFile = true;
    const bool read = LoadFromFile(path.CStr());
    leavePlayersFile = false;
    CheckCanKeep(writePath.CStr());
    return read;
}

bool Settings::Save() {
    // Builds the same write path that Load checked, so saves go where CheckCanKeep looked.
    const StringDynA path(PathBuilder::Instance().WritePath(PathBuilder::Instance().Build(kFileName, RootData).CStr()));
    CreateFolderFor(path.CStr());
    return SaveTo(path.CStr());
}

}  // namespace Orvel
