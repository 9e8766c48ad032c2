#pragma once
// "detonaut --gallery DIR": starts the game as a person would and, once the
// intro shows, visits every screen in English and in German (and the match
// with each of its messages, paused, the key-binding dialog, a hosted
// network game's lobby and slot selection), writing one screenshot of each
// into DIR. Each language starts with the asset preparation and ends with
// the farewell.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HostWindow.h"
#include "engine/core/TString.h"
#include "engine/input/InputBinding.h"

class Gallery : public HostFrameHook {
public:
    // Seconds a screen settles (its entry animation done) before its picture.
    static constexpr float kSettleSeconds = 1.5f;
    // A screen that does not appear within this many frames is a failure.
    static constexpr long kMaxWaitFrames = 3000;

    // With reload, each screen is taken twice: as it settled, and in the
    // next frame once its layouts were rebuilt the way a language or window
    // size change rebuilds them ("NAME_LANG_reloaded.png"); the two should
    // differ only by a frame of movement.
    Gallery(const char* folder, bool reload = false);
    ~Gallery();
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;
    void AfterUpdate(HostWindow& host, long frame) override;
    // Pictures written so far.
    uint32_t Written() const { return written; }

    // A shot: the screen's state id, the picture's name, and what is set up
    // before the switch (the match's players, a message).
    struct Shot {
        int state;
        const char* name;
        int prepare;
        float settle = 0.0f;  // seconds on the screen before its picture (0: kSettleSeconds)
    };

private:
    bool Advance(HostWindow& host);
    void Prepare(int what);
    // Takes back what Prepare set up for the last shot (the dialog and the
    // profile's keys, the pause).
    void Undo();
    // A headless peer of this program that joins the hosted game, or hosts
    // the game this one joins (and its end).
    void StartClient(uint16_t port);
    void StartHostPeer(uint16_t port);
    void StartPeer(const std::vector<std::string>& roleArgs);
    void StopClient();
    void Shoot(HostWindow& host, const char* name);
    void Reload();
    // Shoots the picture (with reload: the first call shoots it and asks for
    // the rebuild, the next one the rebuilt screen); true once done.
    bool ShootPair(HostWindow& host, const char* name);

    Orvel::StringDynA folder;
    Orvel::StringDynA path;
    int language = 0;
    uint32_t shot = 0;
    int stage = 0;
    long waited = 0;
    double settled = 0.0;  // the game's time (HostWindow::GameSeconds) the screen showed at
    uint32_t written = 0;
    // The player's full-screen setting, given back at the end: the pictures
    // are taken in the 1024 x 768 window.
    bool wasFullscreen = false;
    bool failed = false;
    bool reload = false;
    bool reloaded = false;  // the first picture of a pair is taken, the rebuild asked for
    long setupFrames = 0;   // frames the asset preparation has shown
    bool bindingShown = false;
    pid_t client = 0;       // the headless peer, either role
    uint16_t joinPort = 0;  // the port of the game the headless host peer offers
    Orvel::InputBinding savedBindings[6];
};
