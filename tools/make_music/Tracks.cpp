// The program's tunes. Melodies are written in C major / A minor and moved to
// each track's key with Track::transpose; bass and accompaniment are built from
// the chord list, one chord a bar.
#include <sstream>

#include "tools/make_music/Synth.h"

namespace Music {
namespace {

// ---- accompaniment from chords ------------------------------------------

struct Chord {
    int root = 0;  // pitch class, 0 = C
    bool minor = false;
};

// "C Am F G": one chord a bar, roots C..B with # or b, "m" for minor.
std::vector<Chord> Chords(const std::string& list) {
    static const int kClass[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    std::vector<Chord> out;
    std::istringstream in(list);
    std::string word;
    while (in >> word) {
        Chord c;
        c.root = kClass[word[0] - 'A'];
        size_t i = 1;
        if (i < word.size() && word[i] == '#')
            c.root = (c.root + 1) % 12, ++i;
        else if (i < word.size() && word[i] == 'b')
            c.root = (c.root + 11) % 12, ++i;
        c.minor = i < word.size() && word[i] == 'm';
        out.push_back(c);
    }
    return out;
}

// A pitch as notation: "o3c+8".
std::string Pitch(int midi, const char* length) {
    static const char* kName[12] = {"c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "a+", "b"};
    return "o" + std::to_string(midi / 12 - 1) + kName[midi % 12] + length + " ";
}

enum class BassStyle { Bounce, Walk, Pulse, Long };

std::string Bass(const std::string& chords, BassStyle style) {
    std::string s;
    for (const Chord& c : Chords(chords)) {
        int root = 36 + c.root;     // octave 2
        if (root > 43) root -= 12;  // keep the bass low: G1..G2
        int fifth = root + 7;
        int third = root + (c.minor ? 3 : 4);
        switch (style) {
            case BassStyle::Bounce:
                for (int i = 0; i < 4; ++i) s += Pitch(root, "8") + Pitch(root + 12, "8");
                break;
            case BassStyle::Walk:
                s += Pitch(root, "4") + Pitch(third, "4") + Pitch(fifth, "4") + Pitch(third, "4");
                break;
            case BassStyle::Pulse:
                for (int i = 0; i < 8; ++i) s += Pitch(i == 6 ? fifth : root, "8");
                break;
            case BassStyle::Long: s += Pitch(root, "2.") + Pitch(fifth, "4"); break;
        }
    }
    return s;
}

enum class ArpStyle { Eighths, Sixteenths, Stabs, Pads };

std::string Arp(const std::string& chords, ArpStyle style) {
    std::string s;
    for (const Chord& c : Chords(chords)) {
        int root = 60 + c.root;  // octave 4
        if (root > 64) root -= 12;
        int third = root + (c.minor ? 3 : 4);
        int fifth = root + 7;
        switch (style) {
            case ArpStyle::Eighths:
                for (int i = 0; i < 2; ++i)
                    s += Pitch(root, "8") + Pitch(third, "8") + Pitch(fifth, "8") + Pitch(third, "8");
                break;
            case ArpStyle::Sixteenths:
                for (int i = 0; i < 4; ++i)
                    s += Pitch(root, "16") + Pitch(third, "16") + Pitch(fifth, "16") + Pitch(root + 12, "16");
                break;
            case ArpStyle::Stabs:
                s += "r8 " + Pitch(third, "8") + "r8 " + Pitch(fifth, "8") + "r8 " + Pitch(third, "8") + "r8 " +
                     Pitch(fifth, "8");
                break;
            case ArpStyle::Pads: s += Pitch(third, "2") + Pitch(fifth, "2"); break;
        }
    }
    return s;
}

// ---- melodies (16 bars, or 8 for the draw tune) ----------------------------

// Bright major: C Am F G | C Am F G | F G Em Am | F G C C
const char* kMajorChords = "C Am F G C Am F G F G Em Am F G C C";
const char* kMajorTune =
    "o5 l8 e4 g e c4 e g  a4 >c< a e4 a >c<  >d4 c< a f4 a >c<  b4. a g2 "
    "e f g e c4 >c4<  a b >c< a e4 a4  f g a f >c4< a4  g a b >d c< b a g "
    "a4 >c4< a g f4  g4 b4 >d4< b4  e4 g4 b4 >e4<  >c4.< b a2 "
    "a g f a >c4< f4  b a g b >d4< g4  >c4< g e c4 e g  >c2< g4 f d";

// Gentle major: C F C G | Am F G C | F C Dm G | C F G C
const char* kGentleChords = "C F C G Am F G C F C Dm G C F G C";
const char* kGentleTune =
    "o5 l4 g e c e  f a >c2<  g. e8 c g  d2 r g8 f8 "
    "e c e a  a g f a  g b >d< b  >c2< r2 "
    "a >c d c<  g e g >c<  f a >d c<  b2 g2 "
    "e8 f8 g >c< g  a8 g8 f a >c<  b8 a8 g f d  c2. r";

// Driving minor: Am F C G | Am F C G | F G C G | F G Am G
const char* kDriveChords = "Am F C G Am F C G F G C G F G Am G";
const char* kDriveTune =
    "o5 l8 a a >c< a >e4 d c<  a a >c< a >f4 e d<  >e d c< g >c4< g4  b >c d< b g4 r4 "
    "a a >c< a >e4 d c<  a a >c< a >f4 e d<  >e g e c d c< b g  a2 r4 e4 "
    "f4 a4 >c4 f4<  >d4< b4 g4 b4  >e4 d4 c4 d4<  >d2< b2 "
    "a >c f c< a >c f c<  b >d g d< b >d g d<  >e4 c4< a4 >c4<  b4 >d4< b a g e";

// Exotic minor, harmonic scale: Am Dm E Am | Am Dm E Am (8 bars, twice)
const char* kExoticChords = "Am Dm E Am Am Dm E Am Am Dm E Am Am Dm E Am";
const char* kExoticTune =
    "o5 l8 [a4 b >c d c< b a  f4 e d f4 a4  g+4 a b >c< b g+ e  a2. r4 "
    ">e4 d c< b4 a4  >d4 c< b a4 f4  e f g+ a b4 g+4  a2 r2]2";

// Quiet minor: Am Em F G | Am Em Dm E (8 bars, twice)
const char* kQuietChords = "Am Em F G Am Em Dm E Am Em F G Am Em Dm E";
const char* kQuietTune = "o5 l4 [e2 a b  >c2< b g  a2. f  g2 d2  e a >c e<  >d c< b g  a f d f  e1]2";
const char* kDrawChords = "Am Em F G Am Em Dm E";
const char* kDrawTune = "o5 l4 e2 a b  >c2< b g  a2. f  g2 d2  e a >c e<  >d c< b g  a f d f  e1";

// ---- drums: one bar a pattern, a fill on the last bar -----------------------

std::string Drums(const char* bar, const char* fill, int bars) {
    return "[" + std::string(bar) + "]" + std::to_string(bars - 1) + " " + fill;
}
const char* kRock = "l8 k h s h k k s h";
const char* kDrive = "l8 k h s h k h s h16 h16";
const char* kLight = "k4 h8 h8 s4 h8 h8";
const char* kHalf = "l8 k h h h s h h h";
const char* kSparse = "k4 h4 r4 h4";
const char* kMarch = "k8 s16 s16 s8 s8 k8 s16 s16 s8 h8";
const char* kFill = "k8 s16 s16 s8 s16 s16 s16 s16 s16 s16 k8 s8";
const char* kSoftFill = "k4 h8 h8 s8 s8 s8 h8";

// ---- instruments -------------------------------------------------------------

Instrument Lead(int duty, int vibrato, int level = 210) {
    Instrument in;
    in.wave = Wave::Pulse;
    in.duty = duty;
    in.attackMs = 6;
    in.decayMs = 120;
    in.sustain = 170;
    in.releaseMs = 90;
    in.gate = 7;
    in.level = level;
    in.pan = 108;
    in.vibratoCents = vibrato;
    return in;
}
Instrument Harmony(int duty, int level = 110) {
    Instrument in;
    in.wave = Wave::Pulse;
    in.duty = duty;
    in.attackMs = 4;
    in.decayMs = 90;
    in.sustain = 90;
    in.releaseMs = 50;
    in.gate = 6;
    in.level = level;
    in.pan = 168;
    return in;
}
Instrument Pad(int duty) {
    Instrument in = Harmony(duty, 80);
    in.attackMs = 120;
    in.decayMs = 300;
    in.sustain = 180;
    in.releaseMs = 200;
    in.gate = 8;
    in.vibratoCents = 8;
    return in;
}
Instrument BassVoice() {
    Instrument in;
    in.wave = Wave::Triangle;
    in.attackMs = 4;
    in.decayMs = 60;
    in.sustain = 220;
    in.releaseMs = 40;
    in.gate = 6;
    in.level = 255;
    in.pan = 128;
    return in;
}
Instrument Kit(int level = 200) {
    Instrument in;
    in.wave = Wave::Drums;
    in.level = level;
    return in;
}

Track Make(const char* file, int bpm, int transpose, const char* tune, Instrument lead, const char* chords,
           BassStyle bass, ArpStyle arp, Instrument harmony, const char* drumBar, const char* fill, int bars) {
    Track t;
    t.file = file;
    t.bpm = bpm;
    t.transpose = transpose;
    t.voices.push_back(Voice{lead, tune});
    t.voices.push_back(Voice{harmony, Arp(chords, arp)});
    t.voices.push_back(Voice{BassVoice(), Bass(chords, bass)});
    t.voices.push_back(Voice{Kit(), Drums(drumBar, fill, bars)});
    return t;
}

std::vector<Track> Build() {
    std::vector<Track> t;
    // Title: bright and heroic, C major.
    t.push_back(Make("title.ogg", 132, 0, kMajorTune, Lead(2, 14), kMajorChords, BassStyle::Bounce,
                     ArpStyle::Sixteenths, Harmony(4, 90), kRock, kFill, 16));
    // Menu: relaxed, F major.
    t.push_back(Make("menu.ogg", 108, 5, kGentleTune, Lead(4, 12, 190), kGentleChords, BassStyle::Walk,
                     ArpStyle::Eighths, Harmony(2), kLight, kSoftFill, 16));
    // Worlds.
    t.push_back(Make("green_acres.ogg", 120, -5, kMajorTune, Lead(4, 10), kMajorChords, BassStyle::Walk,
                     ArpStyle::Eighths, Harmony(2), kLight, kSoftFill, 16));
    t.push_back(Make("dune_sea.ogg", 112, 2, kExoticTune, Lead(2, 22), kExoticChords, BassStyle::Long, ArpStyle::Stabs,
                     Harmony(1), kHalf, kSoftFill, 16));
    t.push_back(Make("frost_bite.ogg", 100, 4, kQuietTune, Lead(1, 16, 190), kQuietChords, BassStyle::Long,
                     ArpStyle::Sixteenths, Harmony(1, 80), kSparse, kSoftFill, 16));
    t.push_back(Make("magma_core.ogg", 150, 0, kDriveTune, Lead(2, 10), kDriveChords, BassStyle::Pulse,
                     ArpStyle::Sixteenths, Harmony(4, 90), kDrive, kFill, 16));
    t.push_back(Make("deep_woods.ogg", 96, -2, kQuietTune, Lead(4, 14, 180), kQuietChords, BassStyle::Walk,
                     ArpStyle::Pads, Pad(2), kHalf, kSoftFill, 16));
    t.push_back(Make("coral_cove.ogg", 104, 3, kGentleTune, Lead(2, 18), kGentleChords, BassStyle::Walk,
                     ArpStyle::Stabs, Harmony(4), kLight, kSoftFill, 16));
    t.push_back(Make("old_keep.ogg", 116, -3, kExoticTune, Lead(4, 12), kExoticChords, BassStyle::Walk,
                     ArpStyle::Eighths, Harmony(2), kMarch, kFill, 16));
    t.push_back(Make("star_base.ogg", 140, 4, kDriveTune, Lead(1, 8), kDriveChords, BassStyle::Bounce,
                     ArpStyle::Sixteenths, Harmony(2, 90), kDrive, kFill, 16));
    t.push_back(Make("sugar_rush.ogg", 160, -3, kMajorTune, Lead(2, 10), kMajorChords, BassStyle::Bounce,
                     ArpStyle::Stabs, Harmony(4), kRock, kFill, 16));
    t.push_back(Make("iron_works.ogg", 128, -5, kDriveTune, Lead(4, 0), kDriveChords, BassStyle::Pulse, ArpStyle::Stabs,
                     Harmony(1), kMarch, kFill, 16));
    t.push_back(Make("night_watch.ogg", 100, 2, kExoticTune, Lead(1, 16, 180), kExoticChords, BassStyle::Long,
                     ArpStyle::Pads, Pad(4), kSparse, kSoftFill, 16));
    // The draw: short and unresolved, A minor.
    t.push_back(Make("draw.ogg", 96, 0, kDrawTune, Lead(2, 14, 190), kDrawChords, BassStyle::Long, ArpStyle::Pads,
                     Pad(2), kSparse, kSoftFill, 8));
    return t;
}

// Two short menu effects: a bright rising blip for moving between items and
// a soft falling pair for leaving a menu. Each ends in a rest long enough for
// the release to fade, so nothing rings over into the start.
Instrument Blip(int duty, int level) {
    Instrument in;
    in.wave = Wave::Pulse;
    in.duty = duty;
    in.attackMs = 2;
    in.decayMs = 50;
    in.sustain = 90;
    in.releaseMs = 40;
    in.gate = 6;
    in.level = level;
    in.pan = 128;
    return in;
}

std::vector<Track> BuildSounds() {
    std::vector<Track> t;
    Track move;
    move.file = "menu_move.ogg";
    move.bpm = 150;
    move.voices.push_back(Voice{Blip(2, 170), "o6 l32 e b r8"});
    move.voices.push_back(Voice{Blip(4, 70), "o5 l32 e b r8"});
    t.push_back(move);
    Track leave;
    leave.file = "menu_exit.ogg";
    leave.bpm = 150;
    leave.voices.push_back(Voice{Blip(2, 170), "o5 l16 g e c r8"});
    leave.voices.push_back(Voice{BassVoice(), "o3 l16 r r c r8"});
    t.push_back(leave);
    return t;
}

}  // namespace

const std::vector<Track>& AllTracks() {
    static const std::vector<Track> tracks = Build();
    return tracks;
}

const std::vector<Track>& MenuSounds() {
    static const std::vector<Track> sounds = BuildSounds();
    return sounds;
}

}  // namespace Music
