/*
 * Runs the start-up update check. The constructor finds the updater beside the program. IsUpToDate
 * loads the version info, builds an address from updateHost, kScript and an escaped query, asks
 * through the virtual Request, and records the day in the settings. Run offers an update only when
 * IsUpToDate returns false, which happens only when the answer starts with 'N'. OfferUpdate asks
 * the player through AskYesNo and starts the updater with a quoted command line through
 * StartUpdater. name and ver are set by IsUpToDate and read by both builders, so these builders
 * only show the loaded version after a check.
 */
#include "Updater.h"

#include "engine/app/GameHost.h"
#include "engine/app/VersionInfo.h"
#include "engine/core/FileSystem.h"
#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "engine/net/WebAccess.h"

namespace Orvel {

namespace {

// A text as one argument of SplitCommandLine: in double quotes, with '"' and
// '\' escaped.
void AppendQuoted(StringDynA& out, const char* text) {
    out.AppendChar('"');
    // A null text is written as an empty argument "". A text a"b becomes "a\"b".
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') out.AppendChar('\\');
        out.AppendChar(*p);
    }
    out.AppendChar('"');
}

// Letters, digits and "-._~" stay; every other byte becomes %XX.
void AppendUrlEscaped(StringDynA& out, const StringDynA& text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out.AppendChar(static_cast<char>(c));
        } else {
            out.AppendChar('%');
            // The high four bits pick the first hex digit and the low four the second, so a blank
            // (0x20) becomes %20.
            out.AppendChar(kHex[c >> 4]);
            out.AppendChar(kHex[c & 15]);
        }
    }
}

}  // namespace

Updater::Updater() { updaterPath = PathBuilder::Instance().Build(kUpdaterName, RootProgram); }

int Updater::DayNumber(time_t when) {
    struct tm local;
    // When the time cannot be converted, the day number is 0.
    if (!localtime_r(&when, &local)) return 0;
    // Whole years since 1900 as 365 days each, plus the day of this year.
    return (local.tm_year + 1900) * 365 + local.tm_yday - 693500;
}

void Updater::BuildQuery(StringDynA& out) const {
    out.Set("name=");
    AppendUrlEscaped(out, name);
    // Only the name is escaped; the version number and kSystemName are appended as they are.
    out.AppendFormat("&ver=%u&sys=%s", ver, kSystemName);
}

void Updater::BuildCommandLine(StringDynA& out) const {
    out.Clear();
    AppendQuoted(out, updaterPath.CStr());
    out.AppendChar(' ');
    AppendQuoted(out, name.CStr());
    out.AppendFormat(" %u ", ver);
    AppendQuoted(out, ProgramFile().CStr());
    out.AppendChar(' ');
    AppendQuoted(out, updaterPath.CStr());
    out.Append(" 1");
}

bool Updater::IsUpToDate(Settings& settings, time_t now) {
    bool upToDate = true;
    // Reset first, so the flag reports only this call's request.
    requestSent = false;
    // Without the updater there is nothing to offer, so nobody is asked.
    if (!updaterPath.IsEmpty() && FileReadable(updaterPath.CStr())) {
        VersionInfo version;
        if (version.Load()) {
            name = version.name;
            ver = version.ver;
            StringDynA url(updateHost);
            url.Append(kScript);
            url.AppendChar('?');
            StringDynA query;
            BuildQuery(query);
            url.Append(query);
            StringDynA answer;
            requestSent = true;
            // A failed, empty or overlong answer leaves upToDate true. Only an answer whose first
            // byte is 'N' counts as out of date.
            if (Request(url, answer) && answer.Length() > 0 && answer.Length() <= kMaxAnswerBytes)
                upToDate = answer[0] != 'N';
        }
    }
    // Written whether or not the host was asked.
    settings.SetInt("lastupdatecheck", DayNumber(now));
    return upToDate;
}

bool Updater::OfferUpdate() {
    if (updaterPath.IsEmpty() || !FileReadable(updaterPath.CStr())) return false;
    // Set before the question, so it stays true even when the player answers No.
    offered = true;
    if (!AskYesNo("Auto-Update", "A new program version is available.\nDo you want to update now?")) return false;
    StringDynA commandLine;
    BuildCommandLine(commandLine);
    return StartUpdater(commandLine.CStr());
}

bool Updater::Run(Settings& settings) {
    if (IsUpToDate(settings, std::time(nullptr))) return false;
    return OfferUpdate();
}

bool Updater::Request(const StringDynA& url, StringDynA& answer) {
    answer.Clear();
    WebAccess web;
    if (!web.Request(url.CStr()) || !web.ReadAll()) return false;
    web.GetText(answer);
    return true;
}

bool Updater::AskYesNo(const char* title, const char* text) {
    GameHost* host = ActiveHost();
    // With no active host the answer is No.
    return host && host->AskYesNo(title, text);
}

bool Updater::StartUpdater(const char* commandLine) { return RunProgram(commandLine, true); }

}  // namespace Orvel
