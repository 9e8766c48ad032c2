#pragma once
// The update check at start-up: when an updater program sits beside the game,
// ask the update host whether this version is the newest and, when it is
// not, offer to hand over to the updater. No updater ships with the game, so
// normally nothing is asked; the day of the check is recorded either way
// (option "lastupdatecheck").
#include <cstdint>
#include <ctime>

#include "engine/app/UpdaterInterface.h"
#include "engine/core/TString.h"

namespace Orvel {

class Settings;

class Updater : public UpdaterInterface {
public:
    // The updater program, in the program's own folder.
    static constexpr const char* kUpdaterName = "detonaut-update";
    // The update service's address. There is no update service yet: the
    // reserved ".invalid" name can never be resolved.
    static constexpr const char* kUpdateHost = "http://update.detonaut.invalid/";
    // Where the check asks (kUpdateHost unless changed; tests ask a service of their own).
    StringDynA updateHost{kUpdateHost};
    static constexpr const char* kScript = "isuptodate.php";
    static constexpr const char* kSystemName = "Linux";
    // An answer is a short word; more is not read.
    static constexpr uint32_t kMaxAnswerBytes = 4096;

    // updaterPath = the program's folder + kUpdaterName.
    Updater();

    // Steps of the check; writes "lastupdatecheck" into the settings. True
    // when the program counts as up to date (also whenever it cannot tell).
    bool IsUpToDate(Settings& settings, time_t now);
    // Asks the player and starts the updater; true when it started (the
    // program should then quit).
    bool OfferUpdate();
    // The whole check of the first frame: true when an update is being installed.
    bool Run(Settings& settings) override;

    // The day number written to "lastupdatecheck": (year - 1900) * 365 + day of the year.
    static int DayNumber(time_t when);
    // The query the update host is asked ("name=...&ver=...&sys=...", the name
    // escaped for a web address).
    void BuildQuery(StringDynA& out) const;
    // The updater's command line: updater, version name, version number,
    // program file, updater again and "1"; every text quoted for
    // SplitCommandLine, so names with blanks or quotes stay one argument.
    void BuildCommandLine(StringDynA& out) const;

    // What was done (tests, reports).
    bool requestSent = false;
    bool offered = false;

protected:
    // The web request (the game-server list's web client: time-outs, http and
    // https only): the whole answer in `answer`, false when it failed.
    virtual bool Request(const StringDynA& url, StringDynA& answer);
    // Yes or No from the player in the host's message box; without a host the answer is No.
    virtual bool AskYesNo(const char* title, const char* text);
    // Starts the updater without waiting; true when it started.
    virtual bool StartUpdater(const char* commandLine);
};

}  // namespace Orvel
