// A small chiptune synthesiser: pulse and triangle voices with ADSR envelopes
// and vibrato, and a drum voice (kick, snare, hi-hat) made from noise and
// pitch sweeps. Tunes are written in a compact text notation (see Parse).
// Everything is integer arithmetic, so a tune renders to the same samples on
// every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Music {

constexpr int kSampleRate = 44100;
constexpr int kTicksPerQuarter = 48;

enum class Wave { Pulse, Triangle, Drums };

// How a voice sounds. Times in milliseconds, levels 0..255.
struct Instrument {
    Wave wave = Wave::Pulse;
    int duty = 4;  // pulse width in eighths (1 = 12.5 %, 2 = 25 %, 4 = 50 %)
    int attackMs = 5;
    int decayMs = 80;
    int sustain = 160;
    int releaseMs = 60;
    int gate = 7;          // held for gate/8 of the written length
    int level = 255;       // voice loudness
    int pan = 128;         // 0 left, 128 centre, 255 right
    int vibratoCents = 0;  // depth, after vibratoDelayMs
    int vibratoDelayMs = 180;
};

struct Voice {
    Instrument instrument;
    std::string notes;
};

struct Track {
    std::string file;  // e.g. "title.ogg"
    int bpm = 120;
    int transpose = 0;  // semitones added to every pitched note
    std::vector<Voice> voices;
};

// One parsed note: in ticks (a quarter note is kTicksPerQuarter).
struct Note {
    int64_t start = 0;
    int64_t length = 0;
    int pitch = 0;    // MIDI number, or the drum (0 kick, 1 snare, 2 hat, 3 open hat)
    int volume = 15;  // 0..15
};

// Notation, whitespace ignored:
//   c d e f g a b   note, then + or # (sharp) or - (flat), a length and '.'
//   r               rest;  in a drum voice: k kick, s snare, h hat, o open hat
//   length          1 2 3 4 6 8 12 16 24 32 48 (a whole note divided by it)
//   o4 < >          set the octave, one down, one up
//   l8              default length;  v12  volume 0..15
//   [ ... ]3        repeat (up to 4 deep)
// Returns false with a message for anything else.
bool Parse(const std::string& text, bool drums, std::vector<Note>& notes, int64_t& totalTicks, std::string& error);

// Interleaved stereo 16-bit samples of one loop of the track. The loop is the
// longest voice; sounds that ring past the end continue at the start, so the
// buffer plays back seamlessly when repeated.
bool Render(const Track& track, std::vector<int16_t>& stereo, std::string& error);

// The program's tracks.
const std::vector<Track>& AllTracks();
// The program's own menu effects ("menu_move.ogg", "menu_exit.ogg").
const std::vector<Track>& MenuSounds();

}  // namespace Music
