#pragma once
// What the screen tests share: a clock that moves only when told, an audio
// output that records the sounds asked for, and a state that only marks where
// a switch led.
#include <cstdint>
#include <vector>

#include "engine/app/AudioOutput.h"
#include "engine/app/Clock.h"
#include "engine/app/GameState.h"
#include "engine/core/NameId.h"

namespace screentest {

// Microsecond ticks that move when the test says so (and by the frame limiter's sleeps).
class HandClock : public Orvel::Clock {
public:
    int64_t Now() override { return ticks; }
    int64_t Frequency() override { return 1000000; }
    void Sleep(uint32_t ms) override { ticks += static_cast<int64_t>(ms) * 1000; }
    void Advance(double seconds) { ticks += static_cast<int64_t>(seconds * 1e6 + 0.5); }
    int64_t ticks = 1000000;
};

class SoundLog : public Orvel::AudioOutput {
public:
    void LoadSound(Orvel::NameId) override {}
    void PlaySound(Orvel::NameId id) override { played.push_back(id); }
    void StopAllSounds() override {}
    void PlayMusic(Orvel::NameId) override {}
    void StopMusic() override {}
    bool MusicPlaying() const override { return false; }
    void Update(float) override {}
    int Count(const char* name) const {
        int n = 0;
        for (Orvel::NameId id : played) n += id == Orvel::HashName(name);
        return n;
    }
    std::vector<Orvel::NameId> played;
};

class Landing : public Orvel::GameState {
public:
    explicit Landing(uint32_t id) : Orvel::GameState(id) {}
};

}  // namespace screentest
