#include "WebAccess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include "NetLimits.h"

namespace Orvel {

namespace {

CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }
CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

// A name lookup: libcurl resolves the host of the request as for any other
// and then asks for a socket to connect with, address after address. Each
// address it offers is kept, and no socket is given, so nothing is
// connected and it goes on to the next until none is left.
curl_socket_t KeepAddress(void* clientp, curlsocktype, struct curl_sockaddr* where) {
    std::vector<StringDynA>* out = static_cast<std::vector<StringDynA>*>(clientp);
    if (!where || out->size() >= WebAccess::kMaxAddresses) return CURL_SOCKET_BAD;
    char text[INET6_ADDRSTRLEN] = {};
    const char* done = nullptr;
    if (where->family == AF_INET && where->addrlen >= sizeof(sockaddr_in))
        done = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&where->addr)->sin_addr, text, sizeof text);
    else if (where->family == AF_INET6 && where->addrlen >= sizeof(sockaddr_in6))
        done = inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&where->addr)->sin6_addr, text, sizeof text);
    if (!done) return CURL_SOCKET_BAD;
    for (const StringDynA& known : *out)
        if (known.Equals(text)) return CURL_SOCKET_BAD;
    out->emplace_back(text);
    return CURL_SOCKET_BAD;
}

// The family of a numeric address as libcurl writes it.
WebAccess::Family FamilyOf(const char* ip) {
    if (!ip || !*ip) return WebAccess::Family::Any;
    in_addr four{};
    in6_addr six{};
    if (inet_pton(AF_INET, ip, &four) == 1) return WebAccess::Family::IPv4;
    if (inet_pton(AF_INET6, ip, &six) != 1) return WebAccess::Family::Any;
    return IN6_IS_ADDR_V4MAPPED(&six) ? WebAccess::Family::IPv4 : WebAccess::Family::IPv6;
}

}  // namespace

WebAccess::WebAccess(bool isAsynchronous) : asynchronous(isAsynchronous) {
    // The library's global set-up runs once, on the first client of the process.
    static const bool globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!globalReady) return;
    internet = curl_easy_init();
    if (internet && asynchronous) {
        multi = curl_multi_init();
        if (!multi) {
            curl_easy_cleanup(Easy(internet));
            internet = nullptr;
        }
    }
}

WebAccess::~WebAccess() {
    Close();
    if (multi) curl_multi_cleanup(Multi(multi));
    if (internet) curl_easy_cleanup(Easy(internet));
}

void WebAccess::DropBody() {
    std::free(data);
    data = nullptr;
    capacity = 0;
    size = 0;
}

void WebAccess::Close() {
    if (progress == Progress::Running) {
        // A transfer on its way is dropped where it stands; a name lookup
        // still running is left to its thread (CURLOPT_QUICK_EXIT), not waited for.
        curl_multi_remove_handle(Multi(multi), Easy(internet));
    }
    if (internet) curl_easy_setopt(Easy(internet), CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(static_cast<curl_slist*>(headers));
    headers = nullptr;
    DropBody();
    addresses.clear();
    usedFamily = Family::Any;
    progress = Progress::Idle;
    resolving = false;
    answered = false;
    complete = false;
    overflow = false;
}

void WebAccess::SetTimeouts(uint32_t connectMs, uint32_t receiveMs) {
    connectTimeoutMs = connectMs ? connectMs : 1;
    receiveTimeoutMs = receiveMs ? receiveMs : 1;
}

bool WebAccess::IsWebUrl(const char* url) {
    return url && (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

bool WebAccess::IsHostName(const char* text) {
    if (!text || !*text) return false;
    size_t n = 0;
    for (const char* p = text; *p; ++p, ++n) {
        const char c = *p;
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok || n >= 253) return false;
    }
    return true;
}

bool WebAccess::Append(const char* bytes, size_t n) {
    if (n > kMaxBodySize - size) {
        overflow = true;
        return false;
    }
    // Room for one more read: the body grows to kFirstCapacity at first, then
    // by kReadSize at a time.
    while (capacity - size < n) {
        uint32_t grown = capacity == 0 ? kFirstCapacity : capacity + kReadSize;
        void* p = std::realloc(data, grown);
        if (!p) return false;
        data = static_cast<uint8_t*>(p);
        capacity = grown;
    }
    std::memcpy(data + size, bytes, n);
    size += static_cast<uint32_t>(n);
    return true;
}

size_t WebAccess::OnBody(char* bytes, size_t one, size_t n, void* self) {
    WebAccess* w = static_cast<WebAccess*>(self);
    size_t total = one * n;
    // Returning less than offered stops the transfer.
    return w->Append(bytes, total) ? total : 0;
}

bool WebAccess::Prepare(const char* url) {
    Close();
    if (!internet || !url || !*url || !IsWebUrl(url)) return false;
    CURL* c = Easy(internet);
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Daemon");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // Dropping a request never waits for its name lookup to end.
    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
#endif
    // The system's proxy settings (the environment) apply, except to this machine.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(c, CURLOPT_IPRESOLVE,
                     static_cast<long>(family == Family::IPv4   ? CURL_IPRESOLVE_V4
                                       : family == Family::IPv6 ? CURL_IPRESOLVE_V6
                                                                : CURL_IPRESOLVE_WHATEVER));
    // The limits as they are when the request starts, unless set for this client.
    const uint32_t connectMs = connectTimeoutMs ? connectTimeoutMs : NetLimits::WebTimeoutMs();
    const uint32_t receiveMs = receiveTimeoutMs ? receiveTimeoutMs : NetLimits::WebTimeoutMs();
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    // A server silent for the receive time-out ends the request; so does a
    // server that trickles for longer than both time-outs together.
    long silentSeconds = static_cast<long>((receiveMs + 999) / 1000);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, silentSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(connectMs) + silentSeconds * 1000);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kReadSize));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE, static_cast<long>(kMaxBodySize));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WebAccess::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    // Always from the server, never from a cache on the way.
    curl_slist* list = curl_slist_append(nullptr, "Cache-Control: no-cache");
    if (list) {
        curl_slist* more = curl_slist_append(list, "Pragma: no-cache");
        if (more) list = more;
    }
    headers = list;
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    return true;
}

void WebAccess::Finish(int result) {
    CURL* c = Easy(internet);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(static_cast<curl_slist*>(headers));
    headers = nullptr;
    if (resolving) {
        // The lookup ends in a refused socket by design; the address tells.
        answered = complete = !addresses.empty();
    } else {
        answered = status != 0;
        complete = answered && result == CURLE_OK && !overflow;
        char* ip = nullptr;
        if (answered && curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK) usedFamily = FamilyOf(ip);
    }
    // Keep no part of a body that did not arrive whole.
    if (!complete) DropBody();
    progress = complete ? Progress::Done : Progress::Failed;
}

bool WebAccess::Start() {
    if (!asynchronous) {
        const CURLcode result = curl_easy_perform(Easy(internet));
        Finish(result);
        progress = Progress::Idle;
        return answered;
    }
    if (curl_multi_add_handle(Multi(multi), Easy(internet)) != CURLM_OK) {
        Close();
        return false;
    }
    progress = Progress::Running;
    Poll();
    return true;
}

bool WebAccess::Request(const char* url) { return Prepare(url) && Start(); }

bool WebAccess::RequestAddress(const char* hostName, uint16_t port) {
    if (!asynchronous || !IsHostName(hostName)) {
        Close();
        return false;
    }
    StringDynA url;
    url.Format("http://%s:%u/", hostName, static_cast<unsigned>(port ? port : 80));
    if (!Prepare(url.CStr())) return false;
    CURL* c = Easy(internet);
    resolving = true;
    // Looked up directly, never through a proxy; IPv6 and IPv4 alike.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_WHATEVER));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &KeepAddress);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &addresses);
    return Start();
}

WebAccess::Progress WebAccess::Poll() {
    if (progress != Progress::Running) return progress;
    int running = 0;
    if (curl_multi_perform(Multi(multi), &running) != CURLM_OK) {
        curl_multi_remove_handle(Multi(multi), Easy(internet));
        Finish(CURLE_FAILED_INIT);
        return progress;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(Multi(multi), Easy(internet));
        Finish(result);
        break;
    }
    return progress;
}

WebAccess::Progress WebAccess::Wait(uint32_t ms) {
    if (progress != Progress::Running) return progress;
    curl_multi_poll(Multi(multi), nullptr, 0, static_cast<int>(ms > 60000 ? 60000 : ms), nullptr);
    return Poll();
}

bool WebAccess::ReadAll() { return !asynchronous && answered && complete; }

void WebAccess::GetText(StringDynA& text) const {
    text.Clear();
    if (size && data) text.Set(data, static_cast<int>(size));
}

void WebAccess::KeepBraced(StringDynA& text) {
    text.KeepAfterFirst('{');
    text.CutAtLast('}');
}

WebAccess_Query::WebAccess_Query(const char* base) : url(base ? base : "") {}

void WebAccess_Query::AppendEncoded(StringDynA& out, const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        unsigned char c = *p;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out.AppendChar(static_cast<char>(c));
        } else {
            out.AppendChar('%');
            out.AppendChar(hex[c >> 4]);
            out.AppendChar(hex[c & 15]);
        }
    }
}

void WebAccess_Query::Add(const char* name, const char* value) {
    if (!name || !value || !*value) return;
    url.AppendChar(first ? '?' : '&');
    first = false;
    AppendEncoded(url, name);
    url.AppendChar('=');
    AppendEncoded(url, value);
}

void WebAccess_Query::AddUnsigned(const char* name, uint32_t value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", value);
    Add(name, digits);
}

}  // namespace Orvel
