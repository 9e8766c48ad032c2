#pragma once
// What the screen tests share: a clock that moves only when told, the frames
// of a manager on that clock, an audio output that records the sounds asked
// for, and a state that only marks where a switch led.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "engine/app/AudioOutput.h"
#include "engine/app/Clock.h"
#include "engine/app/GameManager.h"
#include "engine/app/GameState.h"
#include "engine/core/NameId.h"
#include "engine/core/NavCode.h"
#include "engine/core/PathBuilder.h"
#include "support/TestFiles.h"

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

// The frames of a screen test on a manager the fixture makes on `clock`
// (and destroys): each hands the manager the navigation code held in it (the
// host reports one every frame), moves the clock by one frame and updates
// the states. A fixture with input devices of its own feeds them around
// UpdateFrame in a Frame of its own.
class FrameDriver {
public:
    explicit FrameDriver(double frameSeconds) : frameSeconds(frameSeconds) {}

protected:
    void UpdateFrame(Orvel::NavCode held, double seconds) {
        manager->Navigate(held);
        clock.Advance(seconds);
        manager->Update();
    }
    // One frame with the code held.
    void Frame(Orvel::NavCode held = Orvel::NavCode::None) { UpdateFrame(held, frameSeconds); }
    // A fresh press: let go, then press in the same frame.
    void Press(Orvel::NavCode code) {
        manager->Navigate(Orvel::NavCode::None);
        Frame(code);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Characters typed in one frame; the screen sees the result in the next.
    void Type(const char32_t* text) {
        for (const char32_t* c = text; *c; ++c) manager->SetTypedCharacter(static_cast<uint32_t>(*c));
        Frame();
        Frame();
    }

    HandClock clock;
    Orvel::GameManager* manager = nullptr;

private:
    const double frameSeconds;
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

// A resource folder of the test's own, holding copies of some of the tree's
// resource files and a DATA folder; the program's folders point there while
// it lives.
class ResourceCopy {
public:
    ResourceCopy(const char* tag, std::initializer_list<const char*> files) : folder(tag), path(folder.path) {
        if (path.empty()) return;
        for (const char* name : files) Copy(name);
        std::error_code ec;
        std::filesystem::create_directories(path + "/DATA", ec);
        Orvel::PathBuilder::SetResourceFolderOverride(path.c_str());
        Orvel::PathBuilder::SetDataFolderOverride((path + "/DATA").c_str());
    }
    // A file of the tree's res/ folder; false when it is not there.
    bool Copy(const char* name) const {
        std::ifstream in(std::string(DETONAUT_SOURCE_DIR) + "/res/" + name, std::ios::binary);
        if (!in.good()) return false;
        Write(name, std::string(std::istreambuf_iterator<char>(in), {}));
        return true;
    }
    void Write(const std::string& name, const std::string& text) const {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path + "/" + name).parent_path(), ec);
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }

private:
    const fixtures::TempFolder folder;

public:
    // Empty when no folder could be made.
    const std::string path;
};

class Landing : public Orvel::GameState {
public:
    explicit Landing(uint32_t id) : Orvel::GameState(id) {}
};

}  // namespace screentest
