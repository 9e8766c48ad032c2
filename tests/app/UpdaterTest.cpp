// The update check: nobody is asked without an updater beside the program,
// only an answer starting with "N" offers the update, the day of the check is
// recorded in every case, and the updater receives its arguments intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "engine/core/FileSystem.h"
#include "engine/core/Settings.h"
#include "engine/update/Updater.h"

using apptest::FakeClock;
using apptest::ResourceFolder;

namespace {

// The web request, the question and the start of the updater, recorded.
class ScriptedUpdater : public Orvel::Updater {
public:
    // Records the URL, hands back the scripted reply and reports success or failure as scripted.
    bool Request(const Orvel::StringDynA& url, Orvel::StringDynA& answer) override {
        urls.push_back(url.CStr());
        answer.Set(reply.c_str());
        return requestSucceeds;
    }
    // Each question is stored as title and text joined by "|".
    bool AskYesNo(const char* title, const char* text) override {
        questions.push_back(std::string(title) + "|" + text);
        return yes;
    }
    // The command line is kept whole so the test can split it and check every argument.
    bool StartUpdater(const char* commandLine) override {
        started.push_back(commandLine);
        return startSucceeds;
    }

    std::string reply;
    bool requestSucceeds = true;
    bool yes = true;
    bool startSucceeds = true;
    std::vector<std::string> urls;
    std::vector<std::string> questions;
    std::vector<std::string> started;
};

class UpdateCheck : public ::testing::Test {
protected:
    // The version file gives the name and the number 10203 that the request carries; the updater's
    // path is in the resource folder, and the file at that path exists only after PlaceUpdater.
    void SetUp() override {
        folder.Write("version.xml", "<version><name value=\"Detonaut\"/><ver value=\"10203\"/></version>");
        updaterFile = folder.Path() + "/detonaut-update";
    }
    void PlaceUpdater() { folder.Write("detonaut-update", "#!/bin/sh\n"); }

    ResourceFolder folder;
    std::string updaterFile;
    Orvel::Settings settings;
};

}  // namespace

TEST_F(UpdateCheck, WithoutAnUpdaterNobodyIsAskedButTheDayIsRecorded) {
    ScriptedUpdater u;
    // The default updater path ends with the 15-character updater file name.
    EXPECT_EQ(std::string(u.updaterPath.CStr()).substr(u.updaterPath.Length() - 15), "detonaut-update");
    u.updaterPath = updaterFile.c_str();
    u.reply = "N";
    const time_t now = std::time(nullptr);
    // The updater file is missing, so the check reports up to date without a request, yet records
    // today's day number.
    EXPECT_TRUE(u.IsUpToDate(settings, now));
    EXPECT_FALSE(u.requestSent);
    EXPECT_TRUE(u.urls.empty());
    EXPECT_EQ(settings.Get("lastupdatecheck").ToInt(), Orvel::Updater::DayNumber(now));
    // Without an updater file there is nobody to ask, so OfferUpdate fails without a question.
    EXPECT_FALSE(u.OfferUpdate());
    EXPECT_TRUE(u.questions.empty());
}

TEST_F(UpdateCheck, OnlyAnAnswerStartingWithNOffersTheUpdate) {
    PlaceUpdater();
    const struct {
        const char* reply;
        bool succeeds;
        bool upToDate;
    } cases[] = {
        {"N", true, false}, {"No, 1.3.0 is out", true, false},
        {"Y", true, true},  {"n", true, true},
        {"", true, true},   {"OK", true, true},
        {"N", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + (c.succeeds ? "" : " (request failed)"));
        ScriptedUpdater u;
        u.updaterPath = updaterFile.c_str();
        u.reply = c.reply;
        u.requestSucceeds = c.succeeds;
        // Reset to 0 before each check, so a nonzero value afterwards shows the day was written in
        // every case.
        settings.Set("lastupdatecheck", "0");
        EXPECT_EQ(u.IsUpToDate(settings, std::time(nullptr)), c.upToDate);
        ASSERT_EQ(u.urls.size(), 1u);
        EXPECT_EQ(u.urls[0], "http://update.detonaut.invalid/isuptodate.php?name=Detonaut&ver=10203&sys=Linux");
        EXPECT_NE(settings.Get("lastupdatecheck").ToInt(), 0);
    }
}

TEST_F(UpdateCheck, ADamagedVersionFileAsksNobody) {
    PlaceUpdater();
    const char* files[] = {"", "garbage \x01\x02", "<version><name value=\"Detonaut\"/></version>",
                           "<version><ver value=\"5\"/></version>"};
    for (const char* text : files) {
        SCOPED_TRACE(text);
        // An empty entry means no version file at all; the others lack a number, a name, or valid
        // XML.
        if (*text)
            folder.Write("version.xml", text);
        else
            folder.Remove("version.xml");
        ScriptedUpdater u;
        u.updaterPath = updaterFile.c_str();
        u.reply = "N";
        // Without a valid name and number the check sends no request and reports up to date.
        EXPECT_TRUE(u.IsUpToDate(settings, std::time(nullptr)));
        EXPECT_TRUE(u.urls.empty());
    }
}

TEST_F(UpdateCheck, YesStartsTheUpdaterWithItsArgumentsNoDoesNot) {
    PlaceUpdater();
    ScriptedUpdater u;
    u.updaterPath = updaterFile.c_str();
    // A name with spaces and quotes must come out of the split as one unchanged argument.
    u.name = "Detonaut \"Beta\" X";
    u.ver = 10203;
    u.yes = false;
    EXPECT_FALSE(u.OfferUpdate());
    ASSERT_EQ(u.questions.size(), 1u);
    EXPECT_EQ(u.questions[0], "Auto-Update|A new program version is available.\nDo you want to update now?");
    EXPECT_TRUE(u.started.empty());

    u.yes = true;
    EXPECT_TRUE(u.OfferUpdate());
    ASSERT_EQ(u.started.size(), 1u);
    Orvel::StringList args;
    ASSERT_TRUE(Orvel::SplitCommandLine(u.started[0].c_str(), args));
    // Six arguments: the updater, the name, the number, the program file, the updater again and
    // "1".
    ASSERT_EQ(args.Count(), 6u);
    EXPECT_STREQ(args[0]->CStr(), updaterFile.c_str());
    EXPECT_STREQ(args[1]->CStr(), "Detonaut \"Beta\" X");
    EXPECT_STREQ(args[2]->CStr(), "10203");
    EXPECT_STREQ(args[3]->CStr(), Orvel::ProgramFile().CStr());
    EXPECT_STREQ(args[4]->CStr(), updaterFile.c_str());
    EXPECT_STREQ(args[5]->CStr(), "1");

    u.startSucceeds = false;
    // A failed start makes OfferUpdate return false as well.
    EXPECT_FALSE(u.OfferUpdate()) << "an updater that does not start leaves the game running";
}

TEST_F(UpdateCheck, TheDayNumberCountsFrom1900) {
    const struct {
        int year, month, day;
        int number;
    } cases[] = {
        {1900, 1, 1, 0},
        {2000, 1, 1, 36500},
        {2026, 12, 13, 126 * 365 + 346},
    };
    for (const auto& c : cases) {
        struct tm t = {};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        // Noon keeps the date from moving when mktime applies a daylight-saving shift.
        t.tm_hour = 12;
        t.tm_isdst = -1;
        const time_t when = mktime(&t);
        // A date that mktime cannot represent is skipped.
        if (when == static_cast<time_t>(-1)) continue;
        EXPECT_EQ(Orvel::Updater::DayNumber(when), c.number) << c.year;
    }
}

TEST_F(UpdateCheck, TheManagersFirstFrameChecksOnceAndQuitsForAnUpdate) {
    FakeClock clock;
    // No check was set (a program that has no web access): nothing is checked.
    Orvel::GameManager* manager = Orvel::GameManager::Create(&clock);
    manager->GetSettings().Set("lastupdatecheck", "0");
    manager->RegisterState(new apptest::Probe(1, nullptr));
    manager->Update();
    // Without SetUpdater the first frame does no check and leaves the day at 0.
    EXPECT_EQ(manager->GetSettings().Get("lastupdatecheck").ToInt(), 0);
    EXPECT_TRUE(manager->IsRunning());

    // The real check, as the program sets it: no updater beside the test
    // program, so nobody is asked and only the day is written.
    Orvel::Updater real;
    manager = Orvel::GameManager::Create(&clock);
    manager->SetUpdater(&real);
    manager->GetSettings().Set("lastupdatecheck", "0");
    manager->RegisterState(new apptest::Probe(1, nullptr));
    manager->Update();
    // The real updater finds no updater file beside the test program, so it only records the day.
    EXPECT_NE(manager->GetSettings().Get("lastupdatecheck").ToInt(), 0);
    EXPECT_FALSE(real.requestSent);
    EXPECT_TRUE(manager->IsRunning());

    PlaceUpdater();
    ScriptedUpdater u;
    u.updaterPath = updaterFile.c_str();
    u.reply = "N";
    manager = Orvel::GameManager::Create(&clock);
    manager->SetUpdater(&u);
    manager->RegisterState(new apptest::Probe(1, nullptr));
    // The "N" reply makes the first frame offer the update; the scripted yes starts the updater
    // and the manager stops running.
    manager->Update();
    EXPECT_EQ(u.urls.size(), 1u);
    EXPECT_EQ(u.started.size(), 1u);
    EXPECT_FALSE(manager->IsRunning()) << "the updater took over";
    manager->Update();
    EXPECT_EQ(u.urls.size(), 1u) << "once per run";
    Orvel::GameManager::Destroy();
}
