/*
 * Keeps score tables and achievement flags in memory and moves them to and from a protected XML
 * file. Saving builds the text with BuildText, wraps it with Protect and writes it atomically.
 * Loading checks the envelope mark and unwraps the text, then parses it into a separate staged
 * store seeded with the registered tables and achievements. The staged store is merged into this
 * one only when the reader accepted the whole document. Each entry carries CheckValue of its name
 * and score, and entries whose stored value differs are dropped on load.
 */
#include "Leaderboards.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/core/FileSystem.h"
#include "engine/core/Fnv1a.h"
#include "engine/core/NameId.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/ProtectedText.h"
#include "engine/core/RandomGenerator.h"
#include "engine/core/Settings.h"
#include "engine/core/SimpleXML.h"
#include "engine/core/Utf8.h"

namespace Orvel {

namespace {

// Element names the reader compares against, each hashed once so the parser callbacks compare
// numbers rather than strings.
struct Ids {
    NameId leaderboard = HashName("leaderboard");
    NameId entry = HashName("entry");
    NameId score = HashName("score");
    NameId date = HashName("date");
    NameId name = HashName("name");
    NameId hash = HashName("hash");
    NameId achievement = HashName("achievement");
};

// Function-local static: the hashes are computed on first use and shared by every reader after
// that.
const Ids& K() {
    static const Ids ids;
    return ids;
}

// The envelope's closing mark without its last character (plain or compressed).
constexpr char kEnvelopeMark[] = "OVTXT1+";

// Skips leading spaces and reads decimal digits up to the first non-digit, so "12abc" gives 12 and
// empty text gives 0.
uint64_t ToUInt64(const StringDynA& text) {
    uint64_t v = 0;
    const char* p = text.CStr();
    while (*p == ' ') ++p;
    // At most 20 digits are read, which is enough for the largest 64-bit value.
    for (int digits = 0; *p >= '0' && *p <= '9' && digits < 20; ++p, ++digits) {
        const uint64_t next = v * 10u + static_cast<uint64_t>(*p - '0');
        // Example: "18446744073709551616" reaches v = 1844674407370955161, then v*10+6 wraps to 0,
        // and 0/10 differs from v, so the result is 0.
        if (next / 10u != v) return 0;  // more than 64 bits: not a score of ours
        v = next;
    }
    return v;
}

// Writes value as attribute text. The four markup characters become entity references and bytes
// below 32 become numeric references, so a tab is written as "&#9;". Bytes of 128 and up pass
// through, so UTF-8 names stay intact.
void AppendEscaped(StringDynA& out, const StringDynA& value) {
    const char* p = value.CStr();
    for (uint32_t i = 0; i < value.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '&')
            out.Append("&amp;");
        else if (c == '"')
            out.Append("&quot;");
        else if (c == '<')
            out.Append("&lt;");
        else if (c == '>')
            out.Append("&gt;");
        else if (c < 32)
            out.AppendFormat("&#%u;", static_cast<unsigned>(c));
        else
            out.AppendChar(static_cast<char>(c));
    }
}

// Cuts a name to the byte limit without splitting a UTF-8 character.
void CutName(StringDynA& name) {
    // Names within the limit are left as they are; longer ones shrink to the longest
    // whole-character prefix that fits in kMaxNameBytes.
    if (name.Length() <= Leaderboards::kMaxNameBytes) return;
    name.SetLength(Utf8BytesWithin(name.CStr(), name.Length(), Leaderboards::kMaxNameBytes));
}

// Reads the plain text into a fresh store; the caller keeps it only when the
// whole file was a score file.
class LeaderboardsFromXML : public SimpleXML {
public:
    // The reader only adds to target and never clears it, so the caller hands it a fresh store.
    explicit LeaderboardsFromXML(Leaderboards& target) : into(target) {}

    // Depth 1 is the root, depth 2 an entry or achievement, and depth 3 a field of the current
    // entry. Only the first top-level element decides rootOk, so a later top-level element, such
    // as the salt BuildText appends, changes nothing.
    bool OnElementStart(const StringDynA& name, const StringPairs& attributes) override {
        const NameId id = name.IsEmpty() ? 0 : HashName(name.CStr());
        const Ids& k = K();
        if (Depth() == 1) {
            if (!rootSeen) rootOk = id == k.leaderboard;
            rootSeen = true;
            return true;
        }
        // Everything under a root other than "leaderboard" is skipped, but true is still returned
        // so that parsing runs on.
        if (!rootOk || Depth() < 2) return true;
        const StringDynA& value = attributes.Get("value");
        if (Depth() == 2) {
            // Any depth-2 element closes the previous entry, so fields are collected only under
            // the entry that opened them.
            inEntry = false;
            if (id == k.entry) {
                inEntry = true;
                // The entry's value attribute names its table. pending restarts empty, so fields
                // missing from the file stay zero or empty.
                tableId = value.ToUInt();
                pending = Leaderboard_TableEntry();
            } else if (id == k.achievement) {
                // The staged store adds unknown achievement ids until kMaxAchievements is reached;
                // ids beyond that are ignored.
                if (Leaderboard_Achievement* a = into.AddAchievement(value.ToUInt())) a->achieved = true;
            }
            return true;
        }
        if (!inEntry || Depth() != 3) return true;
        // Unknown field names are ignored, and a repeated field overwrites the earlier one.
        if (id == k.score)
            pending.score = ToUInt64(value);
        else if (id == k.date)
            pending.date = value.ToUInt();
        else if (id == k.name)
            pending.name = value;
        else if (id == k.hash)
            pending.check = value.ToUInt();
        return true;
    }

    bool OnElementEnd(const StringDynA& name) override {
        // An end is reported at the depth of the element's parent.
        if (!rootOk || !inEntry || Depth() != 1 || HashName(name.CStr()) != K().entry) return true;
        inEntry = false;
        // An over-long name is dropped rather than cut, because a cut name would no longer match
        // its check value.
        if (pending.name.Length() > Leaderboards::kMaxNameBytes) return true;
        // An entry without a hash element keeps check 0, so it survives only if its CheckValue
        // happens to be 0.
        if (pending.check != Leaderboards::CheckValue(pending.name.CStr(), pending.score)) return true;
        // An unregistered table id is added to the staged store while fewer than kMaxTables exist;
        // otherwise the entry is dropped.
        if (!into.FindTable(tableId) && !into.AddTable(tableId, "")) return true;
        Leaderboard_Table* t = into.FindTable(tableId);
        // Entries are kept in file order here, and entries past kMaxEntriesPerTable are dropped;
        // LoadFromBytes sorts them during the merge.
        if (t->entries.Count() >= Leaderboards::kMaxEntriesPerTable) return true;
        t->entries.Add(std::make_unique<Leaderboard_TableEntry>(pending));
        return true;
    }

    // Accepted requires this call, so a parse that never reports the document end is rejected.
    bool OnDocumentEnd() override {
        closed = true;
        return true;
    }

    bool Accepted() const { return rootOk && closed; }

private:
    Leaderboards& into;
    // rootSeen lets only the first top-level element count; rootOk records whether that element
    // was "leaderboard".
    bool rootSeen = false;
    bool rootOk = false;
    bool closed = false;
    // True from an entry's start until its end or the next depth-2 element; tableId and pending
    // belong to that entry.
    bool inEntry = false;
    uint32_t tableId = 0;
    Leaderboard_TableEntry pending;
};

}  // namespace

// Only this constructor registers the option; the private default one used for staging does not.
Leaderboards::Leaderboards(Settings& settings) { settings.Register("online_score_mail", nullptr, true); }

// A null name hashes like an empty one. The same name and score always give the same value.
uint32_t Leaderboards::CheckValue(const char* name, uint64_t score) {
    // FNV-1a over the name, then the score's eight bytes, then a final mix so
    // that neighbouring scores give unrelated values.
    const char* text = name ? name : "";
    uint32_t h = Fnv1a32Value(Fnv1a32(text, std::strlen(text)), score);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

Leaderboard_Table* Leaderboards::AddTable(uint32_t id, const char* name) {
    if (Leaderboard_Table* t = FindTable(id)) return t;
    if (tables.Count() >= kMaxTables) return nullptr;
    auto made = std::make_unique<Leaderboard_Table>();
    made->id = id;
    made->name.Set(name ? name : "");
    Leaderboard_Table* t = made.get();
    return tables.Add(std::move(made)) ? t : nullptr;
}

Leaderboard_Table* Leaderboards::FindTable(uint32_t id) const {
    for (uint32_t i = 0; i < tables.Count(); ++i)
        if (tables[i]->id == id) return tables[i];
    return nullptr;
}

Leaderboard_Table* Leaderboards::FindTable(const char* name) const {
    if (!name || !*name) return nullptr;
    for (uint32_t i = 0; i < tables.Count(); ++i)
        if (tables[i]->name.Equals(name)) return tables[i];
    return nullptr;
}

bool Leaderboards::AddScore(uint32_t tableId, uint64_t score, uint32_t date, const char* name) {
    Leaderboard_Table* t = FindTable(tableId);
    if (!t) return false;
    uint32_t at = 0;
    while (at < t->entries.Count() && t->entries[at]->score >= score) ++at;
    // In a full table where every score is at least the new one, at reaches 100 and the score is
    // refused.
    if (at >= kMaxEntriesPerTable) return false;
    auto e = std::make_unique<Leaderboard_TableEntry>();
    e->score = score;
    e->date = date;
    e->name.Set(name ? name : "");
    CutName(e->name);
    // The check value is taken after the cut, so it matches the name as stored and as BuildText
    // writes it.
    e->check = CheckValue(e->name.CStr(), score);
    if (!t->entries.InsertAt(at, std::move(e))) return false;
    while (t->entries.Count() > kMaxEntriesPerTable) t->entries.RemoveAt(t->entries.Count() - 1);
    dirty = true;
    return true;
}

Leaderboard_Achievement* Leaderboards::AddAchievement(uint32_t id) {
    if (Leaderboard_Achievement* a = FindAchievement(id)) return a;
    if (achievements.Count() >= kMaxAchievements) return nullptr;
    auto made = std::make_unique<Leaderboard_Achievement>();
    made->id = id;
    Leaderboard_Achievement* a = made.get();
    return achievements.Add(std::move(made)) ? a : nullptr;
}

Leaderboard_Achievement* Leaderboards::FindAchievement(uint32_t id) const {
    for (uint32_t i = 0; i < achievements.Count(); ++i)
        if (achievements[i]->id == id) return achievements[i];
    return nullptr;
}

// Returns false for an unknown id or one already achieved, so dirty is set only on a real change.
bool Leaderboards::SetAchieved(uint32_t id) {
    Leaderboard_Achievement* a = FindAchievement(id);
    if (!a || a->achieved) return false;
    a->achieved = true;
    dirty = true;
    return true;
}

// Tables and achievements stay registered and dirty is left as it is.
void Leaderboards::ClearScores() {
    for (uint32_t i = 0; i < tables.Count(); ++i) tables[i]->entries.Clear();
    for (uint32_t i = 0; i < achievements.Count(); ++i) achievements[i]->achieved = false;
}

// Clearing first means every failing return below leaves the cleared state behind.
bool Leaderboards::LoadFromBytes(const char* data, size_t n) {
    ClearScores();
    if (!data || n <= 8 || n > kMaxFileSize) return false;
    // Only the envelope is ours: a plain text in its place is someone else's file.
    if (std::memcmp(data + n - 8, kEnvelopeMark, sizeof(kEnvelopeMark) - 1) != 0) return false;
    // Copies exactly n bytes, since data need not be terminated.
    StringDynA text;
    text.Set(data, static_cast<int>(n));
    // Unprotect works in place, and the unwrapped text is held to the same size limit.
    if (!Unprotect(text) || text.Length() > kMaxFileSize) return false;
    // The reader stops at a NUL; the text it sees is what the file holds.
    if (std::strlen(text.CStr()) != text.Length()) return false;

    // Read into a copy that knows the registered tables, keep it only whole.
    Leaderboards staged;
    // Seeding the staged store keeps the registered tables, their names and the achievement ids;
    // the reader may add others within the limits.
    for (uint32_t i = 0; i < tables.Count(); ++i) staged.AddTable(tables[i]->id, tables[i]->name.CStr());
    for (uint32_t i = 0; i < achievements.Count(); ++i) staged.AddAchievement(achievements[i]->id);
    LeaderboardsFromXML reader(staged);
    reader.Parse(text.CStr());
    reader.Reset();
    if (!reader.Accepted()) return false;

    // Each staged table is found or added here by id. An existing table keeps its own name, and a
    // table past kMaxTables is skipped.
    for (uint32_t i = 0; i < staged.tables.Count(); ++i) {
        Leaderboard_Table* from = staged.tables[i];
        Leaderboard_Table* to = AddTable(from->id, from->name.CStr());
        if (!to) continue;
        to->entries.Clear();
        while (from->entries.Count() > 0) {
            // Entries move one at a time from the staged front into descending score order, with
            // equal scores keeping file order. Example: a file holding 100, 300, 300 ends up as
            // 300, 300, 100.
            std::unique_ptr<Leaderboard_TableEntry> e(from->entries.DetachAt(0));
            uint32_t at = 0;
            while (at < to->entries.Count() && to->entries[at]->score >= e->score) ++at;
            to->entries.InsertAt(at, std::move(e));
        }
    }
    for (uint32_t i = 0; i < staged.achievements.Count(); ++i)
        if (staged.achievements[i]->achieved)
            if (Leaderboard_Achievement* a = AddAchievement(staged.achievements[i]->id)) a->achieved = true;
    // Memory now matches the file, so there is nothing to save.
    dirty = false;
    return true;
}

bool Leaderboards::LoadFrom(const char* path) {
    ClearScores();
    if (!path || !*path) return false;
    std::vector<uint8_t> bytes;
    // Reading is limited to kMaxFileSize bytes.
    if (ReadFilePath(path, bytes, kMaxFileSize) &&
        LoadFromBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        return true;
    // Missing or empty: nothing to keep. Anything else is kept aside.
    const int64_t size = FileSize(path);
    // A file that exists and has content but failed to load is renamed aside, stamped with the
    // current time. The new name is reported on stderr, and false is still returned.
    if (size <= 0) return false;
    StringDynA aside;
    if (MoveAside(path, "unreadable", static_cast<int64_t>(std::time(nullptr)), aside))
        std::fprintf(stderr, "leaderboards: %s could not be read; it is kept as %s\n", path, aside.CStr());
    return false;
}

bool Leaderboards::Load() {
    const StringDynA path(PathBuilder::Instance().Build(kFileName, RootData));
    return LoadFrom(path.CStr());
}

// Writes one entry element per table entry, tables in order and entries best first, followed by
// the achieved ids only.
void Leaderboards::BuildText(StringDynA& out) const {
    out.Set("<leaderboard>");
    for (uint32_t i = 0; i < tables.Count(); ++i) {
        const Leaderboard_Table* t = tables[i];
        for (uint32_t k = 0; k < t->entries.Count(); ++k) {
            const Leaderboard_TableEntry* e = t->entries[k];
            out.AppendFormat("<entry value=\"%u\">", t->id);
            out.AppendFormat("<score value=\"%llu\"/><date value=\"%u\"/>", static_cast<unsigned long long>(e->score),
                             e->date);
            // Names are the players' own text: escaped so the file stays readable.
            out.Append("<name value=\"");
            AppendEscaped(out, e->name);
            out.AppendFormat("\"/><hash value=\"%u\"/></entry>", e->check);
        }
    }
    for (uint32_t i = 0; i < achievements.Count(); ++i)
        if (achievements[i]->achieved) out.AppendFormat("<achievement value=\"%u\"/>", achievements[i]->id);
    out.Append("</leaderboard>");
    // The random number after the root makes two saves of the same scores differ in text.
    out.AppendFormat("<salt value=\"%u\"/>", RandomGenerator::Instance().Next());
}

bool Leaderboards::SaveTo(const char* path) {
    if (!path || !*path) return false;
    StringDynA text;
    BuildText(text);
    // Protect wraps the text in place before it is written.
    Protect(text, true);
    CreateFolderFor(path);
    // dirty stays set on failure, so a later Save tries again.
    if (!WriteFileAtomic(path, text.CStr(), text.Length())) return false;
    dirty = false;
    return true;
}

bool Leaderboards::Save() {
    const StringDynA path(PathBuilder::Instance().WritePath(PathBuilder::Instance().Build(kFileName, RootData).CStr()));
    return SaveTo(path.CStr());
}

}  // namespace Orvel
