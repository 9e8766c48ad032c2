#include "WebAccess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <curl/curl.h>

#include "NetLimits.h"

namespace Orvel {

namespace {

CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }

}  // namespace

WebAccess::WebAccess() : connectTimeoutMs(NetLimits::WebTimeoutMs()), receiveTimeoutMs(NetLimits::WebTimeoutMs()) {
    // The library's global set-up runs once, on the first client of the process.
    static const bool globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (globalReady) internet = curl_easy_init();
}

WebAccess::~WebAccess() {
    Close();
    if (internet) curl_easy_cleanup(Easy(internet));
}

void WebAccess::Close() {
    std::free(data);
    data = nullptr;
    capacity = 0;
    size = 0;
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

bool WebAccess::Request(const char* url) {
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
    // The system's proxy settings (the environment) apply, except to this machine.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    // A server silent for the receive time-out ends the request; so does a
    // server that trickles for longer than both time-outs together.
    long silentSeconds = static_cast<long>((receiveTimeoutMs + 999) / 1000);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, silentSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(connectTimeoutMs) + silentSeconds * 1000);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kReadSize));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE, static_cast<long>(kMaxBodySize));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WebAccess::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    // Always from the server, never from a cache on the way.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    answered = status != 0;
    complete = answered && result == CURLE_OK && !overflow;
    if (!complete) {
        // Keep no part of a body that did not arrive whole.
        std::free(data);
        data = nullptr;
        capacity = 0;
        size = 0;
    }
    return answered;
}

bool WebAccess::ReadAll() { return answered && complete; }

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
