/*
 * Holds a recorded match: program version, rules, scheme file and hash, per-round seeds, runs of
 * step lengths, frame count, end hash and inputs. Write turns this into text ending in a checksum
 * line; Save stores that text atomically and Load passes a size-bounded file read to Parse. StepAt
 * answers per-frame step lookups through a cursor kept between calls, so forward scans are cheap.
 */
#include "Replay.h"

#include <cstdio>

#include "engine/app/VersionInfo.h"
#include "engine/core/ByteMessage.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "game/match/ReplayFormat.h"
#include "game/match/Scheme.h"

namespace GAME {

// Resets every field, including the StepAt cursor. shrink_to_fit also gives back the vectors'
// memory.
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

// Hashes the scheme's written form with the extra byte of every cell zeroed, so only the extras'
// placement is ignored. A failed write gives 0.
uint64_t Replay::SchemeHash(const Scheme& scheme) {
    Orvel::ByteMessage data;
    const uint32_t start = data.Position();
    if (!scheme.Write(data)) return 0;
    // The form begins with the 165 cells of two bytes: kind, then extra.
    uint8_t* bytes = data.Data();
    for (int c = 0; c < Scheme::kCellCount; ++c) {
        const uint32_t at = start + static_cast<uint32_t>(c) * 2 + 1;
        // The bound check guards a written form shorter than the full cell table.
        if (at < data.Size()) bytes[at] = 0;
    }
    return ReplayFormat::Checksum(bytes + start, data.Size() - start);
}

void Replay::LastReplayPath(Orvel::StringDynA& out) {
    Orvel::StringDynA path(Orvel::PathBuilder::Instance().UserDataRoot());
    path.Append("replays/last.replay");
    // A mode that only shows something keeps its recordings apart.
    out = Orvel::PathBuilder::Instance().WritePath(path.CStr());
}

// Gives 0 when the version info cannot be loaded.
uint32_t Replay::ProgramVersion() {
    Orvel::VersionInfo info;
    return info.Load() ? info.ver : 0;
}

// steps are runs of (raw, count). With runs (a,3),(b,2), frame 4 passes the first run (4 >= 0+3),
// stops in the second (4 < 3+2) and returns b. An earlier frame restarts from run 0; out-of-range
// frames give zero.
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
    // Copied because RuleField and RuleFlag hand out non-const pointers.
    MatchRules r = rules;
    out.Append("rules");
    for (int i = 0; i < ReplayFormat::kRuleCount; ++i) {
        // Each rule index is written as an int field, a flag, or neither.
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
    // The checksum covers all text before its own line.
    const uint64_t sum = ReplayFormat::Checksum(out.CStr(), out.Length());
    out.AppendFormat("%s%016llx\n", ReplayFormat::kChecksumKey, static_cast<unsigned long long>(sum));
}

// Per round, the allowance is (matchTime + kRoundAllowanceSeconds) * kMaxFramesPerSecond, or
// kMaxFrames with no time limit. Rounds are capped at kMaxRounds and the total at kMaxFrames.
int32_t Replay::FrameCeiling(const MatchRules& rules, size_t roundCount) {
    const int64_t perRound = rules.matchTime > 0
                                 ? (int64_t(rules.matchTime) + kRoundAllowanceSeconds) * kMaxFramesPerSecond
                                 : int64_t(kMaxFrames);
    const int64_t all = perRound * static_cast<int64_t>(roundCount < kMaxRounds ? roundCount : kMaxRounds);
    return static_cast<int32_t>(all < kMaxFrames ? all : kMaxFrames);
}

bool Replay::Load(const char* path, Orvel::StringDynA& error) {
    // Clearing first leaves an empty replay if reading or parsing fails.
    Clear();
    std::vector<uint8_t> data;
    if (!Orvel::ReadFileExplained(path, data, kMaxFileSize, error)) return false;
    return Parse(reinterpret_cast<const char*>(data.data()), data.size(), error);
}

bool Replay::Save(const char* path, Orvel::StringDynA& error) const {
    error.Clear();
    Orvel::StringDynA text;
    Write(text);
    return Orvel::SaveFileAtomic(path, text.CStr(), text.Length(), error);
}

}  // namespace GAME
