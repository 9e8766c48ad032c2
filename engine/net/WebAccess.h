#pragma once
// A minimal synchronous HTTP fetcher for short text answers (the game-server
// list, the update check): one GET, the whole body read into memory. Only
// http and https addresses are followed. Every wait is bounded: the
// connection, and the server's silence while answering, by their time-outs
// (NetLimits::WebTimeoutMs() unless set otherwise), the whole request by their
// sum; the body by kMaxBodySize.
#include <cstdint>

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

    WebAccess();
    ~WebAccess();
    WebAccess(const WebAccess&) = delete;
    WebAccess& operator=(const WebAccess&) = delete;

    // The HTTP client could be set up.
    bool IsReady() const { return internet != nullptr; }

    // Closes any earlier request, then asks for the URL (always from the
    // server, nothing cached). False without a client, for an empty URL or one
    // that is not http:// or https://, or when no answer came from the server.
    bool Request(const char* url);
    // True when the whole body of the request arrived (at most kMaxBodySize
    // bytes, within the time-outs).
    bool ReadAll();
    // The received bytes as text (empty when nothing arrived).
    void GetText(StringDynA& text) const;
    uint32_t Size() const { return size; }
    // Drops the request and the received body.
    void Close();

    // Shorter time-outs for tests; milliseconds, the receive one counted in
    // whole seconds of silence (at least one).
    void SetTimeouts(uint32_t connectMs, uint32_t receiveMs);

    // The list's answer rule: everything up to and including the first "{" and
    // everything from the last "}" on is removed, each only when it occurs.
    static void KeepBraced(StringDynA& text);
    // Whether the URL names an http or https address (case-insensitive scheme).
    static bool IsWebUrl(const char* url);

private:
    static size_t OnBody(char* bytes, size_t one, size_t n, void* self);
    bool Append(const char* bytes, size_t n);

    void* internet = nullptr;  // the libcurl easy handle
    bool answered = false;
    bool complete = false;
    bool overflow = false;
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t size = 0;
    uint32_t connectTimeoutMs;
    uint32_t receiveTimeoutMs;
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
