#include "PortMapper.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <natpmp.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace Orvel {

namespace {

using Clock = std::chrono::steady_clock;

// UPnP's answers of AddPortMapping that call for another try.
constexpr int kUpnpConflict = 718;       // ConflictInMappingEntry: the external port is taken
constexpr int kUpnpOnlyPermanent = 725;  // OnlyPermanentLeasesSupported
// How long a stopped mapping's removal may hold a program that ends.
constexpr uint32_t kRemovalWaitMs = 3000;
// The longest lease taken from a router (a week, UPnP's own limit).
constexpr uint32_t kMaxLeaseSeconds = 604800;

}  // namespace

struct PortMapper::Job {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;  // under lock
    Outcome outcome;    // under lock
    std::atomic<bool> done{false};
    uint16_t localPort = 0;
    // The worker of the mapping stopped before this one: its removal goes
    // first, so that it never takes away what this one opens.
    std::shared_ptr<Job> before;

    bool Stopping() {
        std::lock_guard<std::mutex> hold(lock);
        return stop;
    }
    void Publish(const Outcome& o) {
        std::lock_guard<std::mutex> hold(lock);
        outcome = o;
    }
    // Sleeps until the time or a stop; true when stopped.
    bool SleepUntil(Clock::time_point when) {
        std::unique_lock<std::mutex> hold(lock);
        return wake.wait_until(hold, when, [this] { return stop; });
    }
};

struct PortMapper::Retired {
    std::shared_ptr<Job> job;
    std::thread thread;
};

namespace {

// What the worker holds of the mapping it made, to renew and remove it.
struct Mapping {
    PortMapper::Way way = PortMapper::Way::None;
    uint16_t externalPort = 0;
    // UPnP: where the router takes its commands.
    std::string controlUrl, serviceType;
};

// One answer to a NAT-PMP request within the wait: the library's result
// (0, an error, or NATPMP_TRYAGAIN when nothing came in time or the job stopped).
int AwaitNatPmp(natpmp_t& n, natpmpresp_t& response, PortMapper::Job& job) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(PortMapper::kNatPmpWaitMs);
    for (;;) {
        if (job.Stopping()) return NATPMP_TRYAGAIN;
        const Clock::time_point now = Clock::now();
        if (now >= end) return NATPMP_TRYAGAIN;
        struct timeval retry = {};
        getnatpmprequesttimeout(&n, &retry);
        int64_t waitMs = static_cast<int64_t>(retry.tv_sec) * 1000 + retry.tv_usec / 1000;
        const int64_t leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // Short slices: a stop is heard soon.
        if (waitMs > leftMs) waitMs = leftMs;
        if (waitMs > 100) waitMs = 100;
        if (waitMs < 1) waitMs = 1;
        pollfd p = {n.s, POLLIN, 0};
        poll(&p, 1, static_cast<int>(waitMs));
        const int r = readnatpmpresponseorretry(&n, &response);
        if (r != NATPMP_TRYAGAIN) return r;
    }
}

// The errors of libnatpmp that are the router's answer (a result code), not
// the lack of one.
bool RouterAnswered(int r) {
    return r == NATPMP_ERR_UNSUPPORTEDVERSION || r == NATPMP_ERR_UNSUPPORTEDOPCODE || r == NATPMP_ERR_UNDEFINEDERROR ||
           r == NATPMP_ERR_NOTAUTHORIZED || r == NATPMP_ERR_NETWORKFAILURE || r == NATPMP_ERR_OUTOFRESOURCES;
}

uint32_t TakeLease(uint32_t granted) { return granted > kMaxLeaseSeconds ? kMaxLeaseSeconds : granted; }

// NAT-PMP: the router's external address, then the mapping (lifetime 0
// removes it). False with `answered` set when the router said no.
bool AskNatPmp(PortMapper::Job& job, uint16_t wantedPort, uint32_t lease, PortMapper::Outcome& out, bool& answered) {
    natpmp_t n;
    if (initnatpmp(&n, 0, 0) < 0) return false;
    natpmpresp_t response;
    std::memset(&response, 0, sizeof response);
    bool ok = false;
    if (sendpublicaddressrequest(&n) >= 0) {
        int r = AwaitNatPmp(n, response, job);
        if (r == 0 && response.type == NATPMP_RESPTYPE_PUBLICADDRESS) {
            answered = true;
            char text[INET_ADDRSTRLEN] = {};
            if (response.pnu.publicaddress.addr.s_addr != 0 &&
                inet_ntop(AF_INET, &response.pnu.publicaddress.addr, text, sizeof text))
                PortMapper::TakeAddress(text, sizeof text, out.externalAddress);
            std::memset(&response, 0, sizeof response);
            if (sendnewportmappingrequest(&n, NATPMP_PROTOCOL_TCP, job.localPort, wantedPort, lease) >= 0) {
                r = AwaitNatPmp(n, response, job);
                if (r == 0 && response.type == NATPMP_RESPTYPE_TCPPORTMAPPING &&
                    response.pnu.newportmapping.privateport == job.localPort &&
                    (lease == 0 || response.pnu.newportmapping.mappedpublicport != 0)) {
                    out.externalPort = response.pnu.newportmapping.mappedpublicport;
                    out.leaseSeconds = TakeLease(response.pnu.newportmapping.lifetime);
                    ok = true;
                }
            }
        } else if (RouterAnswered(r)) {
            answered = true;
        }
    }
    closenatpmp(&n);
    return ok;
}

// UPnP IGD: finds the router, then asks it to forward the port. An IGD that
// reports itself "not connected" (its answer 2) is asked too: one whose
// outside address is of a reserved range says so, and forwards all the same.
bool AskUpnp(PortMapper::Job& job, uint16_t wantedPort, PortMapper::Outcome& out, Mapping& mapping, bool& answered) {
    // Every kind of gateway asked for at once, so that the whole search
    // lasts one wait (one after the other, each kind would wait its own);
    // no local SSDP daemon is asked (the empty socket name).
    static const char* const kGatewayTypes[] = {
        "urn:schemas-upnp-org:device:InternetGatewayDevice:1", "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
        "urn:schemas-upnp-org:service:WANIPConnection:1",      "urn:schemas-upnp-org:service:WANIPConnection:2",
        "urn:schemas-upnp-org:service:WANPPPConnection:1",     nullptr};
    int error = 0;
    UPNPDev* devices = upnpDiscoverDevices(kGatewayTypes, static_cast<int>(PortMapper::kUpnpSearchMs), nullptr, "",
                                           UPNP_LOCAL_PORT_ANY, 0, 2, &error, 1);
    if (!devices) return false;
    UPNPUrls urls;
    IGDdatas data;
    std::memset(&urls, 0, sizeof urls);
    std::memset(&data, 0, sizeof data);
    char lan[64] = {};
    const int igd = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
    freeUPNPDevlist(devices);
    if (igd != 1 && igd != 2) {
        if (igd != 0) FreeUPNPUrls(&urls);
        return false;
    }
    answered = true;
    bool ok = false;
    lan[sizeof lan - 1] = 0;
    StringDynA client;
    if (urls.controlURL && !job.Stopping() && PortMapper::TakeAddress(lan, sizeof lan, client)) {
        data.first.servicetype[sizeof data.first.servicetype - 1] = 0;
        const char* service = data.first.servicetype;
        char external[64] = {};
        if (UPNP_GetExternalIPAddress(urls.controlURL, service, external) == 0) {
            external[sizeof external - 1] = 0;
            PortMapper::TakeAddress(external, sizeof external, out.externalAddress);
        }
        char inPort[8], extPort[8], lease[16];
        std::snprintf(inPort, sizeof inPort, "%u", static_cast<unsigned>(job.localPort));
        std::snprintf(extPort, sizeof extPort, "%u", static_cast<unsigned>(wantedPort));
        std::snprintf(lease, sizeof lease, "%u", PortMapper::kLeaseSeconds);
        uint32_t granted = PortMapper::kLeaseSeconds;
        int r = UPNP_AddPortMapping(urls.controlURL, service, extPort, inPort, client.CStr(), PortMapper::kDescription,
                                    "TCP", nullptr, lease);
        if (r == kUpnpOnlyPermanent) {
            // A router that knows no leases: the mapping stays until it is
            // removed (at the end of the game) or the router restarts.
            granted = 0;
            r = UPNP_AddPortMapping(urls.controlURL, service, extPort, inPort, client.CStr(), PortMapper::kDescription,
                                    "TCP", nullptr, "0");
        }
        uint16_t mapped = wantedPort;
        if (r == kUpnpConflict) {
            // Another machine has that port: the router may choose one (IGD version 2).
            char reserved[16] = {};
            r = UPNP_AddAnyPortMapping(urls.controlURL, service, extPort, inPort, client.CStr(),
                                       PortMapper::kDescription, "TCP", nullptr, lease, reserved);
            mapped = r == 0 ? PortMapper::TakePort(reserved, sizeof reserved) : 0;
            if (mapped == 0) r = r == 0 ? -1 : r;
        }
        if (r == 0) {
            out.externalPort = mapped;
            out.leaseSeconds = granted;
            mapping.controlUrl = urls.controlURL;
            mapping.serviceType = service;
            ok = true;
        }
    }
    FreeUPNPUrls(&urls);
    return ok;
}

void Remove(PortMapper::Job& job, const Mapping& mapping) {
    if (mapping.way == PortMapper::Way::Upnp) {
        char extPort[8];
        std::snprintf(extPort, sizeof extPort, "%u", static_cast<unsigned>(mapping.externalPort));
        UPNP_DeletePortMapping(mapping.controlUrl.c_str(), mapping.serviceType.c_str(), extPort, "TCP", nullptr);
        return;
    }
    if (mapping.way != PortMapper::Way::NatPmp) return;
    natpmp_t n;
    if (initnatpmp(&n, 0, 0) < 0) return;
    // A lifetime of 0 removes the mapping of the local port.
    if (sendnewportmappingrequest(&n, NATPMP_PROTOCOL_TCP, job.localPort, 0, 0) >= 0) {
        natpmpresp_t response;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(PortMapper::kNatPmpWaitMs);
        int r = NATPMP_TRYAGAIN;
        while (r == NATPMP_TRYAGAIN && Clock::now() < end) {
            pollfd p = {n.s, POLLIN, 0};
            poll(&p, 1, 50);
            r = readnatpmpresponseorretry(&n, &response);
        }
    }
    closenatpmp(&n);
}

void Work(std::shared_ptr<PortMapper::Job> job) {
    // The removal of the mapping stopped before goes first.
    if (job->before) {
        while (!job->before->done && !job->Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        job->before.reset();
    }
    Mapping mapping;
    PortMapper::Outcome outcome;
    outcome.localPort = job->localPort;
    outcome.state = PortMapper::State::Working;
    job->Publish(outcome);
    while (!job->Stopping()) {
        // Asked again for the same external port when renewing.
        const uint16_t wanted = mapping.externalPort ? mapping.externalPort : job->localPort;
        PortMapper::Outcome found;
        found.localPort = job->localPort;
        bool answered = false;
        Mapping made;
        if (mapping.way != PortMapper::Way::Upnp &&
            AskNatPmp(*job, wanted, PortMapper::kLeaseSeconds, found, answered)) {
            made.way = PortMapper::Way::NatPmp;
        } else if (!job->Stopping()) {
            found.externalAddress.Clear();
            if (AskUpnp(*job, wanted, found, made, answered)) made.way = PortMapper::Way::Upnp;
        }
        if (made.way != PortMapper::Way::None) {
            made.externalPort = found.externalPort;
            mapping = made;
            found.state = PortMapper::State::Mapped;
            found.way = made.way;
        } else {
            found.state = PortMapper::State::Failed;
            found.why = answered ? PortMapper::Failure::Refused : PortMapper::Failure::NoAnswer;
            // What was mapped before stays known: it is removed at the end.
            found.way = PortMapper::Way::None;
        }
        if (job->Stopping()) break;
        // A mapping that the last renewal could not keep is still the one
        // the router may hold: shown as failed, asked for again later.
        job->Publish(found);
        uint32_t waitSeconds = 0;
        if (found.state == PortMapper::State::Mapped)
            waitSeconds = PortMapper::RenewAfter(found.leaseSeconds);
        else if (mapping.way != PortMapper::Way::None)
            waitSeconds = PortMapper::kRetrySeconds;
        if (waitSeconds == 0) {
            // Nothing to renew: wait for the stop.
            std::unique_lock<std::mutex> hold(job->lock);
            job->wake.wait(hold, [&] { return job->stop; });
            break;
        }
        if (job->SleepUntil(Clock::now() + std::chrono::seconds(waitSeconds))) break;
    }
    Remove(*job, mapping);
    job->done = true;
}

}  // namespace

PortMapper::PortMapper() = default;

PortMapper::~PortMapper() {
    Stop();
    AwaitRemoval(kRemovalWaitMs);
    // A removal the router holds up ends with the process; it touches nothing
    // but its own job.
    for (std::unique_ptr<Retired>& r : retired)
        if (r->thread.joinable()) r->thread.detach();
    retired.clear();
}

bool PortMapper::Allowed() {
    const char* value = std::getenv(kEnvironmentVariable);
    return !value || std::strcmp(value, "0") != 0;
}

void PortMapper::Start(uint16_t localPort) {
    Stop();
    last = Outcome();
    last.localPort = localPort;
    if (!Allowed() || localPort == 0) {
        last.state = State::Failed;
        last.why = Failure::Disabled;
        return;
    }
    job = std::make_shared<Job>();
    job->localPort = localPort;
    job->outcome.state = State::Working;
    job->outcome.localPort = localPort;
    if (!retired.empty()) job->before = retired.back()->job;
    last = job->outcome;
    worker = std::thread(Work, job);
}

void PortMapper::Stop() {
    last = Outcome();
    if (!job) return;
    {
        std::lock_guard<std::mutex> hold(job->lock);
        job->stop = true;
    }
    job->wake.notify_all();
    std::unique_ptr<Retired> r(new Retired);
    r->job = std::move(job);
    r->thread = std::move(worker);
    job.reset();
    retired.push_back(std::move(r));
    Reap();
}

void PortMapper::Reap() {
    for (size_t i = 0; i < retired.size();) {
        if (retired[i]->job->done) {
            // Done: the thread has returned or is returning now.
            if (retired[i]->thread.joinable()) retired[i]->thread.join();
            retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

const PortMapper::Outcome& PortMapper::Poll() {
    Reap();
    if (job) {
        std::lock_guard<std::mutex> hold(job->lock);
        last = job->outcome;
    }
    return last;
}

bool PortMapper::AwaitRemoval(uint32_t ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        Reap();
        if (retired.empty()) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool PortMapper::TakeAddress(const char* text, size_t maxLength, StringDynA& out) {
    out.Clear();
    if (!text) return false;
    const size_t length = strnlen(text, maxLength);
    if (length == 0 || length >= maxLength || length > 15) return false;
    int parts = 0;
    size_t i = 0;
    while (i < length) {
        if (text[i] < '0' || text[i] > '9') return false;
        unsigned value = 0;
        size_t digits = 0;
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
            if (++digits > 3 || value > 255) return false;
        }
        ++parts;
        if (i == length) break;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
        if (i == length) return false;
    }
    if (parts != 4) return false;
    out.Set(text, static_cast<int>(length));
    return true;
}

uint16_t PortMapper::TakePort(const char* text, size_t maxLength) {
    if (!text) return 0;
    const size_t length = strnlen(text, maxLength);
    if (length == 0 || length > 5) return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

uint32_t PortMapper::RenewAfter(uint32_t leaseSeconds) {
    if (leaseSeconds == 0) return 0;
    const uint32_t half = leaseSeconds / 2;
    return half < kMinRenewSeconds ? kMinRenewSeconds : half;
}

}  // namespace Orvel
