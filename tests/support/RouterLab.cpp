/*
 * Drives a bash script that builds and tears down a lab of network namespaces with a router,
 * running each step through RunToEnd with its output in files of the lab's folder. A run name that
 * is unique within the process names the lab's namespaces. The constructor brings the lab up in
 * the chosen router mode, and the destructor takes it down. In prefixes a command so it runs
 * inside one of the namespaces, and Forwards reads the router's nft chain to check whether a port
 * is forwarded to the host address.
 */
#include "RouterLab.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "ChildProcess.h"
#include "TestFiles.h"

namespace fixtures {

namespace {

// DETONAUT_SOURCE_DIR is a macro that must be defined when this file is compiled.
const char* const kScript = DETONAUT_SOURCE_DIR "/tests/support/router-lab.sh";

// Letters and digits, at most 8: this process's id and a count in base 36.
std::string NewRunName() {
    // Static and atomic, so concurrent labs in one process get different counts.
    static std::atomic<unsigned> count{0};
    // For example, pid 1000 with count 3 gives 64003, which is "1ddv" in base 36; names repeat
    // after 64 labs in one process.
    unsigned long value = static_cast<unsigned long>(getpid()) * 64u + (count++ % 64u);
    std::string name;
    do {
        const unsigned digit = static_cast<unsigned>(value % 36u);
        name.insert(name.begin(), static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
        value /= 36u;
    } while (value && name.size() < 8);
    return name;
}

const char* ModeWord(RouterLab::Router router) {
    switch (router) {
        case RouterLab::Router::Upnp: return "upnp";
        case RouterLab::Router::NatPmp: return "natpmp";
        case RouterLab::Router::Both: return "both";
        case RouterLab::Router::Silent: return "none";
        case RouterLab::Router::V6: return "v6";
    }
    // Reached only for a value outside the enum's listed cases.
    return "none";
}

}  // namespace

std::string RouterLab::CannotRun() {
    const std::string folder = MakeTempFolder("router-check");
    Launch launch = Command({"bash", kScript, "check"});
    launch.stdoutFile = folder + "/out";
    launch.stderrFile = folder + "/err";
    const int code = RunToEnd(launch);
    std::string why = ReadText(launch.stdoutFile) + ReadText(launch.stderrFile);
    RemoveFolder(folder);
    if (code == 0) return "";
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return why.empty() ? "network namespaces cannot be made here" : why;
}

RouterLab::RouterLab(Router router, const std::string& labFolder) : run(NewRunName()), folder(labFolder) {
    Launch launch =
        Command({"bash", kScript, "up", run, ModeWord(router), folder, std::to_string(static_cast<long>(getpid()))});
    launch.stdoutFile = folder + "/lab-up.out";
    launch.stderrFile = folder + "/lab-up.err";
    // The lab counts as ready only when the script exits with 0.
    ready = RunToEnd(launch) == 0;
    if (!ready) problem = "the lab could not be made: " + ReadText(launch.stderrFile) + ReadText(launch.stdoutFile);
}

// Runs whether or not the lab came up.
RouterLab::~RouterLab() { RunToEnd(Command({"bash", kScript, "down", run})); }

std::vector<std::string> RouterLab::In(const char* where, const std::vector<std::string>& argv) const {
    // Namespaces are named "dtn-<run>-<where>", which matches the run name passed to the script's
    // up step.
    std::vector<std::string> all = {"ip", "netns", "exec", "dtn-" + run + "-" + where};
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

bool RouterLab::Forwards(int externalPort) const {
    Launch launch = Command(OnRouter({"nft", "list", "chain", "inet", "filter", "prerouting_miniupnpd"}));
    launch.stdoutFile = folder + "/rules.out";
    launch.stderrFile = folder + "/rules.err";
    // A failing nft call, for example when the chain does not exist, counts as not forwarding.
    if (RunToEnd(launch) != 0) return false;
    const std::string rules = ReadText(launch.stdoutFile);
    // miniupnpd's rule: "... tcp dport <port> dnat ip to 192.0.2.10:<local>".
    return rules.find("dport " + std::to_string(externalPort) + " ") != std::string::npos &&
           rules.find(std::string("to ") + kHostAddress) != std::string::npos;
}

std::string RouterLab::RouterLog() const { return ReadText(folder + "/miniupnpd.log"); }

}  // namespace fixtures
