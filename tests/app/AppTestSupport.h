#pragma once
// Shared pieces of the frame-loop tests: a clock moved by hand, a resource
// folder of the test's own, and a state that records what happens to it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/Clock.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/app/Layout.h"
#include "support/TestFiles.h"

namespace apptest {

// Microsecond ticks; Sleep moves the time on instead of waiting.
class FakeClock : public Orvel::Clock {
public:
    int64_t Now() override { return ticks; }
    int64_t Frequency() override { return frequency; }
    void Sleep(uint32_t ms) override {
        ++sleeps;
        ticks += static_cast<int64_t>(ms) * 1000;
    }
    void AdvanceSeconds(double s) { ticks += static_cast<int64_t>(s * 1e6 + 0.5); }
    void AdvanceMilliseconds(double ms) { ticks += static_cast<int64_t>(ms * 1e3 + 0.5); }

    int64_t ticks = 1000000;
    int64_t frequency = 1000000;
    int sleeps = 0;
};

// A folder that PathBuilder root 0 points at while a test runs.
class ResourceFolder {
public:
    ResourceFolder();
    // Writes a file into the folder.
    void Write(const char* name, const char* text) const;
    void Remove(const char* name) const;
    const std::string& Path() const { return folder.path; }

private:
    fixtures::TempFolder folder{"app-res"};
};

// Records calls in a shared log as "<id>:<what>".
class Probe : public Orvel::GameState {
public:
    Probe(uint32_t id, std::vector<std::string>* log) : Orvel::GameState(id), log(log) {}

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Init() override { Note("init"); }
    void Shutdown() override { Note("shutdown"); }
    bool Navigate(Orvel::NavCode code) override;
    bool CanSwitchTo(int target) override { return canSwitch || target == allowedTarget; }
    bool AllowSubStateSwitch(int target) override { return allowSub || target == allowedTarget; }
    void SubStateEntered(Orvel::GameState* s) override { Note("entered-sub-" + std::to_string(s->Id())); }
    void Resize(int w, int h, float aspect, float pixelScale) override;
    void ReloadLayouts(bool keep) override;
    void FullscreenChanged(bool on) override {
        Note(on ? "fullscreen" : "window");
        Orvel::GameState::FullscreenChanged(on);
    }

    void Note(const std::string& what) {
        if (log) log->push_back(std::to_string(Id()) + ":" + what);
    }

    std::vector<std::string>* log;
    std::vector<float> dts;
    // Loaded into the exit slot on Enter when set (a file of the resource folder).
    const char* exitFile = nullptr;
    // Simulated work of each update, on this clock.
    FakeClock* clock = nullptr;
    double workMilliseconds = 0.0;
    bool navigateResult = false;
    bool logUpdates = false;
    bool canSwitch = true;
    bool allowSub = true;
    int allowedTarget = -1000;
    int reloads = 0;
    int resizeWidth = 0, resizeHeight = 0;
};

}  // namespace apptest
