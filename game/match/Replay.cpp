#include "Replay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/app/VersionInfo.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/TextLines.h"
#include "engine/net/NetworkData.h"
#include "game/match/ReplayFormat.h"
#include "game/match/Scheme.h"

namespace GAME {

namespace {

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
bool Refuse(Replay& replay, Orvel::StringDynA& error, uint32_t line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
bool Refuse(Replay& replay, Orvel::StringDynA& error, uint32_t line, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Orvel::StringDynA what;
    what.FormatV(fmt, args);
    va_end(args);
    replay.Clear();
    if (line)
        error.Format("line %u: %s", line, what.CStr());
    else
        error = what;
    return false;
}

}  // namespace

void Replay::Clear() {
    programVersion = 0;
    rules = MatchRules();
    schemeFile.Clear();
    schemeHash = 0;
    rounds.clear();
    rounds.shrink_to_fit();
    steps.clear();
    steps.shrink_to_fit();
    frames = 0;
    endHash = 0;
    inputs.Clear();
    stepCursor = 0;
    stepCursorFrame = 0;
}

uint64_t Replay::SchemeHash(const Scheme& scheme) {
    Orvel::NetworkData data;
    const uint32_t start = data.Position();
    if (!scheme.Write(data)) return 0;
    // The form begins with the 165 cells of two bytes: kind, then extra.
    uint8_t* bytes = data.Data();
    for (int c = 0; c < Scheme::kCellCount; ++c) {
        const uint32_t at = start + static_cast<uint32_t>(c) * 2 + 1;
        if (at < data.Size()) bytes[at] = 0;
    }
    return ReplayFormat::Checksum(bytes + start, data.Size() - start);
}

void Replay::LastReplayPath(Orvel::StringDynA& out) {
    out = Orvel::PathBuilder::Instance().UserDataRoot();
    out.Append("replays/last.replay");
}

uint32_t Replay::ProgramVersion() {
    Orvel::VersionInfo info;
    return info.Load() ? info.ver : 0;
}

Orvel::Fixed Replay::StepAt(int32_t frame) const {
    if (frame < 0 || frame >= frames || steps.empty()) return Orvel::Fixed();
    if (stepCursor >= steps.size() || frame < stepCursorFrame) {
        stepCursor = 0;
        stepCursorFrame = 0;
    }
    while (stepCursor < steps.size() &&
           static_cast<int64_t>(frame) >= static_cast<int64_t>(stepCursorFrame) + steps[stepCursor].count) {
        stepCursorFrame += static_cast<int32_t>(steps[stepCursor].count);
        ++stepCursor;
    }
    return stepCursor < steps.size() ? Orvel::Fixed::FromRaw(steps[stepCursor].raw) : Orvel::Fixed();
}

void Replay::Write(Orvel::StringDynA& out) const {
    out.Clear();
    Orvel::StringDynA inputText;
    inputs.Write(inputText);
    out.Reserve(static_cast<unsigned>(512 + rounds.size() * 40 + steps.size() * 24 + inputText.Length()));
    out.AppendFormat("%s %d\nprogram %u\n", kMagic, kFormatVersion, programVersion);
    MatchRules r = rules;
    out.Append("rules");
    for (int i = 0; i < ReplayFormat::kRuleCount; ++i) {
        if (int32_t* v = ReplayFormat::RuleField(r, i)) out.AppendFormat(" %d", static_cast<int>(*v));
        if (bool* b = ReplayFormat::RuleFlag(r, i)) out.AppendFormat(" %d", *b ? 1 : 0);
    }
    out.Append("\nmodes");
    for (int32_t m : rules.playerModes) out.AppendFormat(" %d", static_cast<int>(m));
    out.AppendFormat("\nscheme %016llx %s\n", static_cast<unsigned long long>(schemeHash), schemeFile.CStr());
    out.AppendFormat("rounds %u\n", static_cast<unsigned>(rounds.size()));
    for (const ReplayRound& round : rounds)
        out.AppendFormat("round %u %llu %d\n", round.seed, static_cast<unsigned long long>(round.draws),
                         static_cast<int>(round.world));
    out.AppendFormat("steps %u\n", static_cast<unsigned>(steps.size()));
    char line[48];
    for (const ReplayStepRun& s : steps) {
        const int k = std::snprintf(line, sizeof line, "%d %u\n", static_cast<int>(s.raw), s.count);
        if (k > 0) out.Append(line, k);
    }
    out.AppendFormat("end %d %016llx\ninputs\n", static_cast<int>(frames), static_cast<unsigned long long>(endHash));
    out.Append(inputText);
    const uint64_t sum = ReplayFormat::Checksum(out.CStr(), out.Length());
    out.AppendFormat("%s%016llx\n", ReplayFormat::kChecksumKey, static_cast<unsigned long long>(sum));
}

int32_t Replay::FrameCeiling(const MatchRules& rules, size_t roundCount) {
    const int64_t perRound = rules.matchTime > 0
                                 ? (int64_t(rules.matchTime) + kRoundAllowanceSeconds) * kMaxFramesPerSecond
                                 : int64_t(kMaxFrames);
    const int64_t all = perRound * static_cast<int64_t>(roundCount < kMaxRounds ? roundCount : kMaxRounds);
    return static_cast<int32_t>(all < kMaxFrames ? all : kMaxFrames);
}

// The first line: the magic (so that another kind of file is named as such)
// and the format version.
bool Replay::ParseHead(const char* text, size_t n, Orvel::StringDynA& error) {
    Clear();
    error.Clear();
    if (n > kMaxFileSize)
        return Refuse(*this, error, 0, "the replay is larger than %u MB", static_cast<unsigned>(kMaxFileSize >> 20));
    if (!text || n == 0) return Refuse(*this, error, 0, "the replay is empty");
    const size_t magicLength = std::strlen(kMagic);
    if (n < magicLength + 1 || std::memcmp(text, kMagic, magicLength) != 0 || text[magicLength] != ' ')
        return Refuse(*this, error, 0, "not a replay (it does not begin with '%s')", kMagic);
    int64_t version = 0;
    const char* v = text + magicLength + 1;
    size_t k = 0;
    while (magicLength + 1 + k < n && k < 12 && v[k] >= '0' && v[k] <= '9') ++k;
    if (magicLength + 1 + k >= n) return Refuse(*this, error, 0, "the replay is cut short (in its first line)");
    const bool lineEnds = v[k] == '\n' || v[k] == '\r';
    if (!lineEnds || !Number(v, k, 0, 0x7FFFFFFF, version))
        return Refuse(*this, error, 1, "the format version is not a number");
    if (version != kFormatVersion)
        return Refuse(*this, error, 0, "the replay has format version %lld; this program reads version %d",
                      static_cast<long long>(version), kFormatVersion);
    return true;
}

bool Replay::Parse(const char* text, size_t n, Orvel::StringDynA& error) {
    if (!ParseHead(text, n, error)) return false;
    // The checksum line ends the file; everything before it must add up.
    if (n < ReplayFormat::kChecksumLine || text[n - 1] != '\n' ||
        std::memcmp(text + n - ReplayFormat::kChecksumLine, ReplayFormat::kChecksumKey, ReplayFormat::kChecksumKeyLength) != 0 ||
        (n > ReplayFormat::kChecksumLine && text[n - ReplayFormat::kChecksumLine - 1] != '\n'))
        return Refuse(*this, error, 0, "the replay is cut short (its checksum line is missing)");
    uint64_t stored = 0;
    if (!Hex64(text + n - ReplayFormat::kChecksumLine + ReplayFormat::kChecksumKeyLength, 16, stored))
        return Refuse(*this, error, 0, "the replay's checksum line is damaged");
    const size_t body = n - ReplayFormat::kChecksumLine;
    if (ReplayFormat::Checksum(text, body) != stored)
        return Refuse(*this, error, 0, "the replay is damaged or was changed (its checksum does not match)");
    return ParseBody(text, body, error);
}

bool Replay::ParseBody(const char* text, size_t body, Orvel::StringDynA& error) {
    if (!ParseHead(text, body, error)) return false;

    Orvel::TextLines lines(text, body);
    Orvel::TextField line;
    Orvel::TextField f[ReplayFormat::kRuleCount + 2];
    auto nextLine = [&](const char* key, int fields) -> int {
        if (!lines.Next(line)) return -1;
        const int count = Orvel::SplitFields(line, f, fields + 1);
        if (count < 1 || !f[0].Equals(key)) return -2;
        return count - 1;
    };
    auto expect = [&](const char* key, int fields) -> bool {
        const int got = nextLine(key, fields);
        if (got == -1) return Refuse(*this, error, 0, "the replay is cut short (no '%s' line)", key);
        if (got == -2) return Refuse(*this, error, lines.Number(), "'%s' expected", key);
        if (got != fields) return Refuse(*this, error, lines.Number(), "'%s' needs %d values", key, fields);
        return true;
    };
    int64_t v = 0;

    lines.Next(line);  // the magic line, checked above
    if (!expect("program", 1)) return false;
    if (!Number(f[1], 0, 0xFFFFFFFFll, v))
        return Refuse(*this, error, lines.Number(), "the program version is not a number");
    programVersion = static_cast<uint32_t>(v);

    if (!expect("rules", ReplayFormat::kRuleCount)) return false;
    for (int i = 0; i < ReplayFormat::kRuleCount; ++i) {
        if (int32_t* field = ReplayFormat::RuleField(rules, i)) {
            if (!Number(f[i + 1], INT32_MIN, INT32_MAX, v))
                return Refuse(*this, error, lines.Number(), "rule %d is not a 32-bit number", i + 1);
            *field = static_cast<int32_t>(v);
        } else if (bool* flag = ReplayFormat::RuleFlag(rules, i)) {
            if (!Number(f[i + 1], 0, 1, v))
                return Refuse(*this, error, lines.Number(), "rule %d is neither 0 nor 1", i + 1);
            *flag = v != 0;
        }
    }
    if (!expect("modes", MatchRules::kPlayers)) return false;
    for (int i = 0; i < MatchRules::kPlayers; ++i) {
        if (!Number(f[i + 1], 0, 2, v))
            return Refuse(*this, error, lines.Number(), "the mode of slot %d is not 0, 1 or 2", i);
        rules.playerModes[i] = static_cast<int32_t>(v);
    }
    rules.Sanitize();

    // "scheme <hash> <name>": the name is the rest of the line.
    if (!lines.Next(line)) return Refuse(*this, error, 0, "the replay is cut short (no 'scheme' line)");
    if (line.length < 7 + 17 + 1 || std::memcmp(line.text, "scheme ", 7) != 0 || line.text[23] != ' ')
        return Refuse(*this, error, lines.Number(), "'scheme <hash> <file name>' expected");
    if (!Hex64(line.text + 7, 16, schemeHash))
        return Refuse(*this, error, lines.Number(), "the scheme hash is not 16 hexadecimal digits");
    if (!ReplayFormat::GoodSchemeName(line.text + 24, line.length - 24))
        return Refuse(*this, error, lines.Number(),
                      "the scheme's file name is empty, too long or holds characters a name cannot have");
    schemeFile.Set(line.text + 24, static_cast<int>(line.length - 24));

    if (!expect("rounds", 1)) return false;
    if (!Number(f[1], 0, kMaxRounds, v))
        return Refuse(*this, error, lines.Number(), "more rounds than %u", kMaxRounds);
    const uint32_t roundCount = static_cast<uint32_t>(v);
    // Each round takes a line of at least 12 bytes: a count the file cannot hold is a lie.
    if (static_cast<uint64_t>(roundCount) * 12 > body)
        return Refuse(*this, error, lines.Number(), "the replay is cut short (rounds missing)");
    rounds.reserve(roundCount);
    for (uint32_t i = 0; i < roundCount; ++i) {
        if (!expect("round", 3)) return false;
        ReplayRound r;
        if (!Number(f[1], 0, 0xFFFFFFFFll, v))
            return Refuse(*this, error, lines.Number(), "the round's seed is not a 32-bit number");
        r.seed = static_cast<uint32_t>(v);
        if (!Number(f[2], 0, static_cast<int64_t>(kMaxDraws), v))
            return Refuse(*this, error, lines.Number(), "the round's generator position is not a number up to %llu",
                          static_cast<unsigned long long>(kMaxDraws));
        r.draws = static_cast<uint64_t>(v);
        if (!Number(f[3], 0, 10, v))
            return Refuse(*this, error, lines.Number(), "the round's world is not 0 to 10");
        r.world = static_cast<int32_t>(v);
        rounds.push_back(r);
    }

    if (!expect("steps", 1)) return false;
    if (!Number(f[1], 0, kMaxStepRuns, v))
        return Refuse(*this, error, lines.Number(), "more time-step runs than %u", kMaxStepRuns);
    const uint32_t runCount = static_cast<uint32_t>(v);
    if (static_cast<uint64_t>(runCount) * 4 > body)
        return Refuse(*this, error, lines.Number(), "the replay is cut short (time steps missing)");
    steps.reserve(runCount);
    int64_t total = 0;
    for (uint32_t i = 0; i < runCount; ++i) {
        if (!lines.Next(line)) return Refuse(*this, error, 0, "the replay is cut short (time steps missing)");
        if (Orvel::SplitFields(line, f, 2) != 2)
            return Refuse(*this, error, lines.Number(), "'<step> <count>' expected");
        ReplayStepRun s;
        if (!Number(f[0], 0, INT32_MAX, v))
            return Refuse(*this, error, lines.Number(), "the time step is not a number");
        s.raw = static_cast<int32_t>(v);
        if (!Number(f[1], 1, INT32_MAX, v))
            return Refuse(*this, error, lines.Number(), "the step count is not a number from 1");
        s.count = static_cast<uint32_t>(v);
        total += s.count;
        if (total > kMaxFrames)
            return Refuse(*this, error, lines.Number(), "more frames than a match can take (%d, %d hours of play)",
                          kMaxFrames, kMaxMatchSeconds / 3600);
        steps.push_back(s);
    }

    if (!expect("end", 2)) return false;
    if (!Number(f[1], 0, kMaxFrames, v))
        return Refuse(*this, error, lines.Number(), "the frame count is not a number");
    if (v != total)
        return Refuse(*this, error, lines.Number(), "%lld frames announced, the time steps give %lld",
                      static_cast<long long>(v), static_cast<long long>(total));
    frames = static_cast<int32_t>(v);
    if (!Hex64(f[2], endHash))
        return Refuse(*this, error, lines.Number(), "the end hash is not 16 hexadecimal digits");
    if (frames > 0 && rounds.empty()) return Refuse(*this, error, lines.Number(), "frames without a round");
    const int32_t ceiling = FrameCeiling(rules, rounds.size());
    if (frames > ceiling)
        return Refuse(*this, error, lines.Number(),
                      "%d frames are more than %u rounds under these rules can take (at most %d)",
                      static_cast<int>(frames), static_cast<unsigned>(rounds.size()), static_cast<int>(ceiling));

    if (!lines.Next(line) || !line.Equals("inputs"))
        return Refuse(*this, error, lines.Number(), "'inputs' expected");
    const uint32_t inputsLine = lines.Number();
    const size_t offset = static_cast<size_t>(lines.Position() - text);
    Orvel::StringDynA inputError;
    if (!inputs.Parse(text + offset, body - offset, inputError)) {
        // The inputs count their lines from their own first line.
        const char* detail = inputError.CStr();
        unsigned inner = 0;
        if (std::sscanf(detail, "line %u:", &inner) == 1) {
            const char* rest = std::strchr(detail, ':');
            return Refuse(*this, error, inputsLine + inner, "inputs:%s", rest ? rest + 1 : "");
        }
        return Refuse(*this, error, inputsLine + 1, "inputs: %s", detail);
    }
    if (inputs.LastFrame() >= frames && inputs.LastFrame() >= 0)
        return Refuse(*this, error, 0, "inputs for frame %d, after the last frame %d",
                      static_cast<int>(inputs.LastFrame()), static_cast<int>(frames - 1));
    return true;
}

bool Replay::Load(const char* path, Orvel::StringDynA& error) {
    Clear();
    std::vector<uint8_t> data;
    if (!Orvel::ReadFileExplained(path, data, kMaxFileSize, error)) return false;
    return Parse(reinterpret_cast<const char*>(data.data()), data.size(), error);
}

bool Replay::Save(const char* path, Orvel::StringDynA& error) const {
    error.Clear();
    Orvel::StringDynA text;
    Write(text);
    Orvel::CreateFolderFor(path);
    if (!Orvel::WriteFileAtomic(path, text.CStr(), text.Length())) {
        error.Format("cannot write '%s'", path);
        return false;
    }
    return true;
}

}  // namespace GAME
