// Reading a replay's text form (Replay::Parse and Replay::ParseBody): the
// first line, the checksum line, then the body line by line, each kind of
// line a step of its own. Every number is range-checked and every count
// capped before anything is allocated; the first fault empties the replay
// and says why.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/TextLines.h"
#include "game/match/Replay.h"
#include "game/match/ReplayFormat.h"

namespace GAME {

namespace {

using ReplayFormat::kRuleCount;

// A decimal number in [lo, hi], an optional "-" only when lo is negative.
bool Number(const char* s, size_t n, int64_t lo, int64_t hi, int64_t& out) {
    size_t i = 0;
    bool negative = false;
    if (n > 0 && s[0] == '-' && lo < 0) {
        negative = true;
        i = 1;
    }
    if (i >= n || n - i > 20) return false;
    uint64_t v = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        const uint64_t d = static_cast<uint64_t>(s[i] - '0');
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
        if (v > (uint64_t(1) << 62)) return false;
    }
    const int64_t value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    if (value < lo || value > hi) return false;
    out = value;
    return true;
}

// Exactly 16 hexadecimal digits.
bool Hex64(const char* s, size_t n, uint64_t& out) {
    if (n != 16) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    out = v;
    return true;
}

bool Number(const Orvel::TextField& f, int64_t lo, int64_t hi, int64_t& out) {
    return Number(f.text, f.length, lo, hi, out);
}
bool Hex64(const Orvel::TextField& f, uint64_t& out) { return Hex64(f.text, f.length, out); }

// Empties the replay and sets the reason ("line N: " first when N is given).
bool RefuseV(Replay& replay, Orvel::StringDynA& error, uint32_t line, const char* fmt, va_list args) {
    Orvel::StringDynA what;
    what.FormatV(fmt, args);
    replay.Clear();
    if (line)
        error.Format("line %u: %s", line, what.CStr());
    else
        error = what;
    return false;
}

bool Refuse(Replay& replay, Orvel::StringDynA& error, uint32_t line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
bool Refuse(Replay& replay, Orvel::StringDynA& error, uint32_t line, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    RefuseV(replay, error, line, fmt, args);
    va_end(args);
    return false;
}

// The first line: the magic (so that another kind of file is named as such)
// and the format version. Empties the replay first.
bool ReadFirstLine(Replay& replay, const char* text, size_t n, Orvel::StringDynA& error) {
    replay.Clear();
    error.Clear();
    if (n > Replay::kMaxFileSize)
        return Refuse(replay, error, 0, "the replay is larger than %u MB",
                      static_cast<unsigned>(Replay::kMaxFileSize >> 20));
    if (!text || n == 0) return Refuse(replay, error, 0, "the replay is empty");
    const size_t magicLength = std::strlen(Replay::kMagic);
    if (n < magicLength + 1 || std::memcmp(text, Replay::kMagic, magicLength) != 0 || text[magicLength] != ' ')
        return Refuse(replay, error, 0, "not a replay (it does not begin with '%s')", Replay::kMagic);
    int64_t version = 0;
    const char* v = text + magicLength + 1;
    size_t k = 0;
    while (magicLength + 1 + k < n && k < 12 && v[k] >= '0' && v[k] <= '9') ++k;
    if (magicLength + 1 + k >= n) return Refuse(replay, error, 0, "the replay is cut short (in its first line)");
    const bool lineEnds = v[k] == '\n' || v[k] == '\r';
    if (!lineEnds || !Number(v, k, 0, 0x7FFFFFFF, version))
        return Refuse(replay, error, 1, "the format version is not a number");
    if (version != Replay::kFormatVersion)
        return Refuse(replay, error, 0, "the replay has format version %lld; this program reads version %d",
                      static_cast<long long>(version), Replay::kFormatVersion);
    return true;
}

// The checksum line ends the file; everything before it (the body, whose
// size goes to `body`) must add up to it.
bool CheckChecksum(Replay& replay, const char* text, size_t n, size_t& body, Orvel::StringDynA& error) {
    using ReplayFormat::kChecksumKey;
    using ReplayFormat::kChecksumKeyLength;
    using ReplayFormat::kChecksumLine;
    if (n < kChecksumLine || text[n - 1] != '\n' ||
        std::memcmp(text + n - kChecksumLine, kChecksumKey, kChecksumKeyLength) != 0 ||
        (n > kChecksumLine && text[n - kChecksumLine - 1] != '\n'))
        return Refuse(replay, error, 0, "the replay is cut short (its checksum line is missing)");
    uint64_t stored = 0;
    if (!Hex64(text + n - kChecksumLine + kChecksumKeyLength, 16, stored))
        return Refuse(replay, error, 0, "the replay's checksum line is damaged");
    body = n - kChecksumLine;
    if (ReplayFormat::Checksum(text, body) != stored)
        return Refuse(replay, error, 0, "the replay is damaged or was changed (its checksum does not match)");
    return true;
}

// The body after the first line, one kind of line a step, in the order the
// lines stand in the file. A step reads its lines into the replay or refuses.
class BodyReader {
public:
    BodyReader(Replay& replay, const char* text, size_t size, Orvel::StringDynA& error)
        : replay(replay), text(text), size(size), error(error), lines(text, size) {
        lines.Next(line);  // the first line, checked already
    }

    bool Program();
    bool Rules();
    bool Modes();
    bool Scheme();
    bool Rounds();
    bool Steps();
    bool End();
    bool Inputs();

private:
    // Refuses naming the line just read.
    bool Refuse(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The next line, which must be `key` followed by exactly `fields` values (in f[1..]).
    bool Expect(const char* key, int fields);
    // A 32-bit number or a flag of the rules line, at place i.
    bool Rule(int i);
    // "<key> <n>": the number of lines that follow, at most `most` (`many`
    // names them in the refusal); each takes at least lineBytes bytes, so a
    // count the file cannot hold is a lie (`missing` names what is missing).
    bool Count(const char* key, uint32_t most, const char* many, uint32_t lineBytes, const char* missing,
               uint32_t& count);

    Replay& replay;
    const char* text;
    size_t size;
    Orvel::StringDynA& error;
    Orvel::TextLines lines;
    Orvel::TextField line;
    Orvel::TextField f[kRuleCount + 2];
    int64_t v = 0;
    int64_t stepFrames = 0;  // the frames the time-step runs add up to
};

bool BodyReader::Refuse(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    RefuseV(replay, error, lines.Number(), fmt, args);
    va_end(args);
    return false;
}

bool BodyReader::Expect(const char* key, int fields) {
    if (!lines.Next(line)) return GAME::Refuse(replay, error, 0, "the replay is cut short (no '%s' line)", key);
    const int count = Orvel::SplitFields(line, f, fields + 1);
    if (count < 1 || !f[0].Equals(key)) return Refuse("'%s' expected", key);
    if (count - 1 != fields) return Refuse("'%s' needs %d values", key, fields);
    return true;
}

bool BodyReader::Program() {
    if (!Expect("program", 1)) return false;
    if (!Number(f[1], 0, 0xFFFFFFFFll, v)) return Refuse("the program version is not a number");
    replay.programVersion = static_cast<uint32_t>(v);
    return true;
}

bool BodyReader::Rule(int i) {
    if (int32_t* field = ReplayFormat::RuleField(replay.rules, i)) {
        if (!Number(f[i + 1], INT32_MIN, INT32_MAX, v)) return Refuse("rule %d is not a 32-bit number", i + 1);
        *field = static_cast<int32_t>(v);
    } else if (bool* flag = ReplayFormat::RuleFlag(replay.rules, i)) {
        if (!Number(f[i + 1], 0, 1, v)) return Refuse("rule %d is neither 0 nor 1", i + 1);
        *flag = v != 0;
    }
    return true;
}

bool BodyReader::Rules() {
    if (!Expect("rules", kRuleCount)) return false;
    for (int i = 0; i < kRuleCount; ++i)
        if (!Rule(i)) return false;
    return true;
}

bool BodyReader::Modes() {
    if (!Expect("modes", MatchRules::kPlayers)) return false;
    for (int i = 0; i < MatchRules::kPlayers; ++i) {
        if (!Number(f[i + 1], 0, 2, v)) return Refuse("the mode of slot %d is not 0, 1 or 2", i);
        replay.rules.playerModes[i] = static_cast<int32_t>(v);
    }
    replay.rules.Sanitize();
    return true;
}

// "scheme <hash> <name>": the name is the rest of the line.
bool BodyReader::Scheme() {
    if (!lines.Next(line)) return GAME::Refuse(replay, error, 0, "the replay is cut short (no 'scheme' line)");
    if (line.length < 7 + 17 + 1 || std::memcmp(line.text, "scheme ", 7) != 0 || line.text[23] != ' ')
        return Refuse("'scheme <hash> <file name>' expected");
    if (!Hex64(line.text + 7, 16, replay.schemeHash)) return Refuse("the scheme hash is not 16 hexadecimal digits");
    if (!ReplayFormat::GoodSchemeName(line.text + 24, line.length - 24))
        return Refuse("the scheme's file name is empty, too long or holds characters a name cannot have");
    replay.schemeFile.Set(line.text + 24, static_cast<int>(line.length - 24));
    return true;
}

bool BodyReader::Count(const char* key, uint32_t most, const char* many, uint32_t lineBytes, const char* missing,
                       uint32_t& count) {
    if (!Expect(key, 1)) return false;
    if (!Number(f[1], 0, most, v)) return Refuse("more %s than %u", many, most);
    count = static_cast<uint32_t>(v);
    if (static_cast<uint64_t>(count) * lineBytes > size) return Refuse("the replay is cut short (%s missing)", missing);
    return true;
}

// "rounds <n>", then n lines "round <seed> <draws> <world>".
bool BodyReader::Rounds() {
    uint32_t roundCount = 0;
    if (!Count("rounds", Replay::kMaxRounds, "rounds", 12, "rounds", roundCount)) return false;
    replay.rounds.reserve(roundCount);
    for (uint32_t i = 0; i < roundCount; ++i) {
        if (!Expect("round", 3)) return false;
        ReplayRound r;
        if (!Number(f[1], 0, 0xFFFFFFFFll, v)) return Refuse("the round's seed is not a 32-bit number");
        r.seed = static_cast<uint32_t>(v);
        if (!Number(f[2], 0, static_cast<int64_t>(Replay::kMaxDraws), v))
            return Refuse("the round's generator position is not a number up to %llu",
                          static_cast<unsigned long long>(Replay::kMaxDraws));
        r.draws = static_cast<uint64_t>(v);
        if (!Number(f[3], 0, 10, v)) return Refuse("the round's world is not 0 to 10");
        r.world = static_cast<int32_t>(v);
        replay.rounds.push_back(r);
    }
    return true;
}

// "steps <n>", then n lines "<raw 16.16 step> <count>".
bool BodyReader::Steps() {
    uint32_t runCount = 0;
    if (!Count("steps", Replay::kMaxStepRuns, "time-step runs", 4, "time steps", runCount)) return false;
    replay.steps.reserve(runCount);
    stepFrames = 0;
    for (uint32_t i = 0; i < runCount; ++i) {
        if (!lines.Next(line)) return GAME::Refuse(replay, error, 0, "the replay is cut short (time steps missing)");
        if (Orvel::SplitFields(line, f, 2) != 2) return Refuse("'<step> <count>' expected");
        ReplayStepRun s;
        if (!Number(f[0], 0, INT32_MAX, v)) return Refuse("the time step is not a number");
        s.raw = static_cast<int32_t>(v);
        if (!Number(f[1], 1, INT32_MAX, v)) return Refuse("the step count is not a number from 1");
        s.count = static_cast<uint32_t>(v);
        stepFrames += s.count;
        if (stepFrames > Replay::kMaxFrames)
            return Refuse("more frames than a match can take (%d, %d hours of play)", Replay::kMaxFrames,
                          Replay::kMaxMatchSeconds / 3600);
        replay.steps.push_back(s);
    }
    return true;
}

// "end <frames> <hash>": the frames must be those of the time steps, and no
// more than the rounds under the rules can take.
bool BodyReader::End() {
    if (!Expect("end", 2)) return false;
    if (!Number(f[1], 0, Replay::kMaxFrames, v)) return Refuse("the frame count is not a number");
    if (v != stepFrames)
        return Refuse("%lld frames announced, the time steps give %lld", static_cast<long long>(v),
                      static_cast<long long>(stepFrames));
    replay.frames = static_cast<int32_t>(v);
    if (!Hex64(f[2], replay.endHash)) return Refuse("the end hash is not 16 hexadecimal digits");
    if (replay.frames > 0 && replay.rounds.empty()) return Refuse("frames without a round");
    const int32_t ceiling = Replay::FrameCeiling(replay.rules, replay.rounds.size());
    if (replay.frames > ceiling)
        return Refuse("%d frames are more than %u rounds under these rules can take (at most %d)",
                      static_cast<int>(replay.frames), static_cast<unsigned>(replay.rounds.size()),
                      static_cast<int>(ceiling));
    return true;
}

// "inputs", then the rest of the body in the scripted-input form.
bool BodyReader::Inputs() {
    if (!lines.Next(line) || !line.Equals("inputs")) return Refuse("'inputs' expected");
    const uint32_t inputsLine = lines.Number();
    const size_t offset = static_cast<size_t>(lines.Position() - text);
    Orvel::StringDynA inputError;
    if (!replay.inputs.Parse(text + offset, size - offset, inputError)) {
        // The inputs count their lines from their own first line.
        const char* detail = inputError.CStr();
        unsigned inner = 0;
        if (std::sscanf(detail, "line %u:", &inner) == 1) {
            const char* rest = std::strchr(detail, ':');
            return GAME::Refuse(replay, error, inputsLine + inner, "inputs:%s", rest ? rest + 1 : "");
        }
        return GAME::Refuse(replay, error, inputsLine + 1, "inputs: %s", detail);
    }
    if (replay.inputs.LastFrame() >= replay.frames && replay.inputs.LastFrame() >= 0)
        return GAME::Refuse(replay, error, 0, "inputs for frame %d, after the last frame %d",
                            static_cast<int>(replay.inputs.LastFrame()), static_cast<int>(replay.frames - 1));
    return true;
}

}  // namespace

bool Replay::Parse(const char* text, size_t n, Orvel::StringDynA& error) {
    size_t body = 0;
    return ReadFirstLine(*this, text, n, error) && CheckChecksum(*this, text, n, body, error) &&
           ParseBody(text, body, error);
}

bool Replay::ParseBody(const char* text, size_t body, Orvel::StringDynA& error) {
    if (!ReadFirstLine(*this, text, body, error)) return false;
    BodyReader read(*this, text, body, error);
    return read.Program() && read.Rules() && read.Modes() && read.Scheme() && read.Rounds() && read.Steps() &&
           read.End() && read.Inputs();
}

}  // namespace GAME
