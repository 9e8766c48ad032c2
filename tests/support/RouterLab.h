#pragma once
// A home network in network namespaces, made and removed by the test itself
// (tests/support/router-lab.sh does the work, as root): a computer on the LAN
// (192.0.2.10) behind a home router with masquerading NAT (192.0.2.1 inside,
// 203.0.113.1 outside) that runs a real IGD daemon (miniupnpd) or none, and
// the "internet" (203.0.113.20, and a STUN server for the daemon's check of
// its outside address). With the router of kind V6, IPv6 is routed too,
// without NAT: the LAN computer has the global address 2001:db8:1::10 and the
// outside 2001:db8:2::20. Only the documentation ranges are used, and nothing
// is routed beyond the namespaces.
//
// Each lab has names of its own (so runs side by side never meet), and is
// removed when the object goes; what a killed test left is removed by the
// next lab made on the machine.
#include <string>
#include <vector>

namespace fixtures {

class RouterLab {
public:
    enum class Router {
        Upnp,    // miniupnpd with UPnP IGD on and NAT-PMP off
        NatPmp,  // miniupnpd with NAT-PMP on and UPnP off
        Both,    // miniupnpd with both on
        Silent,  // no IGD daemon; the router answers nothing sent to it
        V6,      // no IGD daemon; IPv6 routed to the LAN and back, IPv4 as ever
    };

    static constexpr const char* kHostAddress = "192.0.2.10";
    static constexpr const char* kRouterOutside = "203.0.113.1";
    static constexpr const char* kOutsideAddress = "203.0.113.20";
    // With Router::V6: the LAN computer's global IPv6 address, and the outside's.
    static constexpr const char* kHostIPv6 = "2001:db8:1::10";
    static constexpr const char* kOutsideIPv6 = "2001:db8:2::20";

    // Why no lab can be made on this machine (not root, a tool missing,
    // namespaces refused): a test skips with it. Empty when one can.
    static std::string CannotRun();

    // Makes the lab; its files and the daemons' logs go into `folder`.
    RouterLab(Router router, const std::string& folder);
    ~RouterLab();
    RouterLab(const RouterLab&) = delete;
    RouterLab& operator=(const RouterLab&) = delete;

    // The lab is up; else Problem() says why.
    bool Ready() const { return ready; }
    const std::string& Problem() const { return problem; }

    // A command to run inside the LAN computer, the router or the outside.
    std::vector<std::string> OnLan(const std::vector<std::string>& argv) const { return In("lan", argv); }
    std::vector<std::string> OnRouter(const std::vector<std::string>& argv) const { return In("rtr", argv); }
    std::vector<std::string> Outside(const std::vector<std::string>& argv) const { return In("wan", argv); }

    // The router's forwarding of the outside TCP port to the LAN computer, as
    // its NAT rules say now (the rules miniupnpd adds for a mapping).
    bool Forwards(int externalPort) const;
    // The daemon's log so far (to say what the router did when a test fails).
    std::string RouterLog() const;

private:
    std::vector<std::string> In(const char* where, const std::vector<std::string>& argv) const;

    std::string run, folder, problem;
    bool ready = false;
};

}  // namespace fixtures
