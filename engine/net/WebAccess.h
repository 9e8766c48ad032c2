#pragma once
// A minimal HTTP fetcher for short text answers (the game-server list, the
// update check): one GET, the whole body read into memory. Only http and
// https addresses are followed. Every wait is bounded: the connection (name
// resolution included), and the server's silence while answering, by their
// time-outs (NetLimits::WebTimeoutMs() unless set otherwise), the whole
// request by their sum; the body by kMaxBodySize.
//
// A synchronous client blocks in Request until the answer is in. An
// asynchronous one only starts the request there; Poll moves it on without
// ever waiting (the frame loop calls it once a frame) and Close drops it at
// any point without waiting either. Names are resolved on libcurl's own
// resolver thread, so a name server that does not answer holds up nobody.
#include <cstdint>
#include <vector>

#include "engine/core/TString.h"

namespace Orvel {

class WebAccess {
public:
    // Bytes taken from the body per read, and the first size of the body buffer.
    static constexpr uint32_t kReadSize = 8192;
    static constexpr uint32_t kFirstCapacity = 16384;
    // An answer of the list or the update check is a few bytes; a larger body
    // is not an answer and is not read on.
    static constexpr uint32_t kMaxBodySize = 256u << 10;

    // Where an asynchronous request stands.
    enum class Progress {
        Idle,     // no request, or a synchronous one
        Running,  // on its way
        Done,     // the whole answer is in
        Failed,   // no answer, or not a whole one
    };

    // The address family a request connects over.
    enum class Family : uint8_t {
        Any,  // whichever the name's addresses and the connection find first
        IPv4,
        IPv6,
    };

    explicit WebAccess(bool asynchronous = false);
    ~WebAccess();
    WebAccess(const WebAccess&) = delete;
    WebAccess& operator=(const WebAccess&) = delete;

    // The HTTP client could be set up.
    bool IsReady() const { return internet != nullptr; }

    bool IsAsynchronous() const { return asynchronous; }

    // Closes any earlier request, then asks for the URL (always from the
    // server, nothing cached). False without a client, for an empty URL or one
    // that is not http:// or https://; synchronous: also when no answer came
    // from the server. Asynchronous: true once the request is on its way.
    bool Request(const char* url);
    // Asynchronous: closes any earlier request, then looks the host name up
    // (IPv6 and IPv4) as a request to its port would, without connecting to
    // it. Done with Addresses() set, or Failed. False at once for a text that is
    // not a host name (letters, digits, "-" and "." only).
    bool RequestAddress(const char* hostName, uint16_t port);
    // Asynchronous: moves the request on as far as it goes without waiting.
    Progress Poll();
    // Asynchronous: waits at most ms for the request to move on, then polls
    // (for programs without a frame loop).
    Progress Wait(uint32_t ms);
    // Synchronous: true when the whole body of the request arrived (at most
    // kMaxBodySize bytes, within the time-outs). Asynchronous: false (Poll
    // tells it).
    bool ReadAll();
    // The received bytes as text (empty when nothing arrived).
    void GetText(StringDynA& text) const;
    uint32_t Size() const { return size; }
    // The addresses a RequestAddress found, as numeric texts (IPv6 or
    // dotted IPv4), in the order they would be connected to: those of the
    // family the resolver gave first, then the others; at most kMaxAddresses,
    // none until Done.
    const std::vector<StringDynA>& Addresses() const { return addresses; }
    static constexpr size_t kMaxAddresses = 16;
    // Drops the request (also one on its way) and the received body.
    void Close();

    // The family this client's requests connect over from the next one on
    // (Any by default). A request forced to a family the server's name has
    // no address of, or that this machine cannot reach, fails.
    void SetFamily(Family f) { family = f; }
    Family GetFamily() const { return family; }
    // The family the connection of the last finished request used (an
    // IPv4-mapped address counts as IPv4); Any when none was made. Kept
    // until the next request or Close.
    Family UsedFamily() const { return usedFamily; }

    // Time-outs of this client's requests (by default the network limits as
    // they are when each request starts); milliseconds, the receive one
    // counted in whole seconds of silence (at least one).
    void SetTimeouts(uint32_t connectMs, uint32_t receiveMs);

    // The list's answer rule: everything up to and including the first "{" and
    // everything from the last "}" on is removed, each only when it occurs.
    static void KeepBraced(StringDynA& text);
    // Whether the URL names an http or https address (case-insensitive scheme).
    static bool IsWebUrl(const char* url);
    // Whether the text is a host name: 1..253 letters, digits, "-" and ".".
    static bool IsHostName(const char* text);

private:
    static size_t OnBody(char* bytes, size_t one, size_t n, void* self);
    bool Append(const char* bytes, size_t n);
    // The options of every request; false when the URL is refused.
    bool Prepare(const char* url);
    bool Start();
    void Finish(int result);
    void DropBody();

    const bool asynchronous;
    void* internet = nullptr;  // the libcurl easy handle
    void* multi = nullptr;     // asynchronous: the libcurl multi handle driving it
    void* headers = nullptr;   // the request's extra header lines, alive while it runs
    Progress progress = Progress::Idle;
    bool resolving = false;  // the request only looks a name up
    std::vector<StringDynA> addresses;
    bool answered = false;
    bool complete = false;
    bool overflow = false;
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t size = 0;
    Family family = Family::Any;
    Family usedFamily = Family::Any;
    // 0: NetLimits::WebTimeoutMs() as it is when a request starts.
    uint32_t connectTimeoutMs = 0;
    uint32_t receiveTimeoutMs = 0;
};

// Builds a request URL: the base, then name=value parameters, the first after
// "?" and every later one after "&". A parameter with an empty value is left
// out. Names and values are percent-encoded (every byte but letters, digits
// and "-._~"), so a value holding "&", "=", "#" or blanks stays one value.
class WebAccess_Query {
public:
    explicit WebAccess_Query(const char* base);
    void Add(const char* name, const char* value);
    void Add(const char* name, const StringDynA& value) { Add(name, value.CStr()); }
    void AddUnsigned(const char* name, uint32_t value);
    const StringDynA& Url() const { return url; }

    static void AppendEncoded(StringDynA& out, const char* text);

private:
    StringDynA url;
    bool first = true;
};

}  // namespace Orvel
