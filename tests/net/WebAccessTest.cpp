// The HTTP fetcher against a tiny server on loopback, run by a thread of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "engine/core/PathBuilder.h"
#include "engine/core/Settings.h"
#include "engine/net/NetLimits.h"
#include "engine/net/Socket.h"
#include "engine/net/WebAccess.h"
#include "engine/update/Updater.h"
#include "support/TestFiles.h"

using Orvel::Socket;
using Orvel::WebAccess;
using Orvel::WebAccess_Query;

namespace {

// How long either side waits for what is on its way: far beyond what a busy
// machine needs, so that only an answer that never comes runs into it.
constexpr uint32_t kPatienceMs = 60000;

// Web requests made inside the engine (the update check) wait that long too.
class PatientWeb {
public:
    PatientWeb() { Orvel::NetLimits::SetWebTimeoutMs(kPatienceMs); }
    ~PatientWeb() { Orvel::NetLimits::SetWebTimeoutMs(0); }
};

// Answers one request in the way the test asks, and keeps what it was asked.
class TinyServer {
public:
    enum class Mode { Answer, Silent, NoLength };

    TinyServer(Mode mode, std::string body) : mode(mode), body(std::move(body)) {
        ready = listener.Listen(0);
        if (ready) thread = std::thread([this] { Serve(); });
    }
    ~TinyServer() {
        if (thread.joinable()) thread.join();
    }
    bool Ready() const { return ready; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(listener.LocalPort()); }
    // The request head (the first line and the header lines), once served.
    std::string Request() {
        if (thread.joinable()) thread.join();
        return request;
    }
    // The whole request head has arrived (a silent server holds it unanswered).
    bool Asked() const { return asked; }
    // A silent server, once served: the client closed the connection (rather
    // than the server's wait running out).
    bool ClientClosed() {
        Request();
        return clientClosed;
    }

private:
    void Serve() {
        std::unique_ptr<Socket> peer = listener.Accept(kPatienceMs);
        if (!peer) return;
        std::string head;
        char c = 0;
        while (head.size() < 16384 && head.find("\r\n\r\n") == std::string::npos) {
            if (!peer->ReceiveExactly(&c, 1, kPatienceMs)) return;
            head.push_back(c);
        }
        request = head;
        asked = true;
        if (mode == Mode::Silent) {
            // Say nothing until the client gives up and closes (at most the
            // silence limit).
            clientClosed = peer->Receive(&c, 1) == 0;
            return;
        }
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";
        if (mode == Mode::Answer) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        reply += "\r\n" + body;
        peer->SendAll(reply.data(), static_cast<uint32_t>(reply.size()));
    }

    Mode mode;
    std::string body;
    Socket listener;
    bool ready = false;
    std::string request;
    std::atomic<bool> asked{false};
    bool clientClosed = false;
    std::thread thread;
};

// Polls an asynchronous request until it is no longer running (at most
// kPatienceMs); what it came to.
WebAccess::Progress PollUntilSettled(WebAccess& web) {
    const uint64_t end = Socket::NowMs() + kPatienceMs;
    WebAccess::Progress p = web.Poll();
    while (p == WebAccess::Progress::Running && Socket::NowMs() < end) p = web.Wait(50);
    return p;
}

// Polls `web` (as a frame loop would) until `done` holds, at most kPatienceMs.
bool PollUntil(WebAccess& web, const std::function<bool()>& done) {
    const uint64_t end = Socket::NowMs() + kPatienceMs;
    while (!done()) {
        if (Socket::NowMs() > end) return false;
        web.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Text(const WebAccess& web) {
    Orvel::StringDynA s;
    web.GetText(s);
    return std::string(s.CStr(), s.Length());
}

}  // namespace

TEST(WebAccess, AsksTheListWithEncodedValues) {
    TinyServer server(TinyServer::Mode::Answer, "<html>{master}</html>");
    ASSERT_TRUE(server.Ready());
    WebAccess_Query query((server.Base() + "/orvelgameserver.php").c_str());
    query.Add("cmd", "startgame");
    query.Add("game", "Detonaut");
    query.Add("name", "a&b c=d#e+f/ü");
    query.AddUnsigned("port", 4711);
    query.Add("pass", "");  // empty: left out
    WebAccess web;
    ASSERT_TRUE(web.IsReady());
    web.SetTimeouts(kPatienceMs, kPatienceMs);
    ASSERT_TRUE(web.Request(query.Url().CStr()));
    ASSERT_TRUE(web.ReadAll());
    Orvel::StringDynA answer;
    web.GetText(answer);
    WebAccess::KeepBraced(answer);
    EXPECT_STREQ(answer.CStr(), "master");

    std::string head = server.Request();
    EXPECT_EQ(head.substr(0, head.find("\r\n")),
              "GET /orvelgameserver.php?cmd=startgame&game=Detonaut&name=a%26b%20c%3Dd%23e%2Bf%2F%C3%BC&port=4711 "
              "HTTP/1.1");
    EXPECT_NE(head.find("\r\nUser-Agent: Daemon\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
}

TEST(WebAccess, QueryParameters) {
    const struct {
        const char* game;
        const char* name;
        const char* pass;
        const char* url;
    } cases[] = {
        {"Detonaut", "my game", "", "B?cmd=joingame&game=Detonaut&name=my%20game&port=4711"},
        {"", "x", "secret", "B?cmd=joingame&name=x&port=4711&pass=secret"},
        {"Detonaut", "", "", "B?cmd=joingame&game=Detonaut&port=4711"},
        {"Detonaut", "&port=1&cmd=startgame", "",
         "B?cmd=joingame&game=Detonaut&name=%26port%3D1%26cmd%3Dstartgame&port=4711"},
    };
    for (const auto& c : cases) {
        WebAccess_Query q("B");
        q.Add("cmd", "joingame");
        q.Add("game", c.game);
        q.Add("name", c.name);
        q.AddUnsigned("port", 4711);
        q.Add("pass", c.pass);
        EXPECT_STREQ(q.Url().CStr(), c.url);
    }
    WebAccess_Query none("B");
    none.Add("cmd", "");
    EXPECT_STREQ(none.Url().CStr(), "B");
}

TEST(WebAccess, BracedAnswers) {
    const struct {
        const char* body;
        const char* answer;
    } cases[] = {
        {"text before {master} and after", "master"},
        {"{ master }", " master "},
        {"master", "master"},
        {"{192.168.0.10}", "192.168.0.10"},
        {"a{b}c}d", "b}c"},
        {"only {open", "open"},
        {"only close}", "only close"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Orvel::StringDynA s(c.body);
        WebAccess::KeepBraced(s);
        EXPECT_STREQ(s.CStr(), c.answer) << c.body;
    }
}

TEST(WebAccess, OnlyWebAddresses) {
    const char* refused[] = {"", "ftp://127.0.0.1/", "file:///etc/passwd", "gopher://x/", "127.0.0.1/x", "dict://x"};
    WebAccess web;
    for (const char* url : refused) {
        EXPECT_FALSE(web.Request(url)) << url;
        EXPECT_FALSE(web.ReadAll()) << url;
        EXPECT_EQ(web.Size(), 0u) << url;
    }
    EXPECT_FALSE(web.Request(nullptr));
    EXPECT_TRUE(WebAccess::IsWebUrl("HTTPS://example.org/"));
    EXPECT_TRUE(WebAccess::IsWebUrl("http://example.org/"));

    // Nobody listening: no answer.
    Socket probe;
    ASSERT_TRUE(probe.Listen(0));
    std::string url = "http://127.0.0.1:" + std::to_string(probe.LocalPort()) + "/x";
    probe.Close();
    EXPECT_FALSE(web.Request(url.c_str()));
    EXPECT_FALSE(web.ReadAll());
}

TEST(WebAccess, ASilentServerTimesOut) {
    TinyServer server(TinyServer::Mode::Silent, "");
    ASSERT_TRUE(server.Ready());
    WebAccess web;
    web.SetTimeouts(1000, 1000);
    EXPECT_FALSE(web.Request((server.Base() + "/x").c_str()));
    EXPECT_FALSE(web.ReadAll());
    EXPECT_EQ(Text(web), "");
    EXPECT_NE(server.Request().find("GET /x "), std::string::npos);
}

TEST(WebAccess, OversizeBodiesAreNotRead) {
    const struct {
        const char* what;
        TinyServer::Mode mode;
        size_t size;
        bool whole;
    } cases[] = {
        {"announced too large", TinyServer::Mode::Answer, WebAccess::kMaxBodySize + 1, false},
        {"too large, no length", TinyServer::Mode::NoLength, WebAccess::kMaxBodySize + 50000, false},
        {"the largest allowed", TinyServer::Mode::NoLength, WebAccess::kMaxBodySize, true},
        {"several reads", TinyServer::Mode::Answer, 3 * WebAccess::kReadSize + 17, true},
    };
    for (const auto& c : cases) {
        std::string body(c.size, 'x');
        body.front() = '{';
        body.back() = '}';
        TinyServer server(c.mode, body);
        ASSERT_TRUE(server.Ready()) << c.what;
        WebAccess web;
        web.SetTimeouts(kPatienceMs, kPatienceMs);
        EXPECT_TRUE(web.Request((server.Base() + "/big").c_str())) << c.what;
        EXPECT_EQ(web.ReadAll(), c.whole) << c.what;
        EXPECT_EQ(web.Size(), c.whole ? c.size : 0u) << c.what;
        if (c.whole) {
            EXPECT_EQ(Text(web), body) << c.what;
        }
        server.Request();
    }
}

TEST(WebAccess, AnAsynchronousRequestIsPolledToItsAnswer) {
    const struct {
        TinyServer::Mode mode;
        const char* body;
    } cases[] = {{TinyServer::Mode::Answer, "{games\nFriday\t3\topen\n}"}, {TinyServer::Mode::NoLength, "{master}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        TinyServer server(c.mode, c.body);
        ASSERT_TRUE(server.Ready());
        WebAccess web(true);
        ASSERT_TRUE(web.IsReady());
        EXPECT_TRUE(web.IsAsynchronous());
        web.SetTimeouts(kPatienceMs, kPatienceMs);
        ASSERT_TRUE(web.Request((server.Base() + "/orvelgameserver.php?cmd=listgames").c_str()));
        EXPECT_EQ(PollUntilSettled(web), WebAccess::Progress::Done);
        EXPECT_EQ(Text(web), c.body);
        EXPECT_FALSE(web.ReadAll()) << "Poll tells it";
        EXPECT_EQ(server.Request().rfind("GET /orvelgameserver.php?cmd=listgames HTTP/1.1\r\n", 0), 0u);
        web.Close();
        EXPECT_EQ(web.Poll(), WebAccess::Progress::Idle);
        EXPECT_EQ(web.Size(), 0u);
    }
    // Nobody listening: it fails, without an answer.
    Socket probe;
    ASSERT_TRUE(probe.Listen(0));
    const std::string url = "http://127.0.0.1:" + std::to_string(probe.LocalPort()) + "/x";
    probe.Close();
    WebAccess web(true);
    ASSERT_TRUE(web.Request(url.c_str()));
    EXPECT_EQ(PollUntilSettled(web), WebAccess::Progress::Failed);
    EXPECT_EQ(web.Size(), 0u);
    // What a synchronous client refuses, an asynchronous one refuses at once.
    for (const char* bad : {"", "ftp://127.0.0.1/", "file:///etc/passwd"}) {
        EXPECT_FALSE(web.Request(bad)) << bad;
        EXPECT_EQ(web.Poll(), WebAccess::Progress::Idle) << bad;
    }
}

// A server that takes the request and never answers holds no poll: the
// request stays on its way while the caller goes on, Close drops the
// connection at once, and the time-out ends it by itself.
TEST(WebAccess, AnAnswerThatNeverComesHoldsUpNobody) {
    {
        TinyServer server(TinyServer::Mode::Silent, "");
        ASSERT_TRUE(server.Ready());
        WebAccess web(true);
        web.SetTimeouts(kPatienceMs, kPatienceMs);
        ASSERT_TRUE(web.Request((server.Base() + "/hang").c_str()));
        ASSERT_TRUE(PollUntil(web, [&] { return server.Asked(); })) << "the request never reached the server";
        int polls = 0;
        for (; polls < 200 && web.Poll() == WebAccess::Progress::Running; ++polls) {}
        EXPECT_EQ(polls, 200) << "each poll came back with the request still on its way";
        web.Close();
        EXPECT_EQ(web.Poll(), WebAccess::Progress::Idle);
        EXPECT_TRUE(server.ClientClosed()) << "the connection was dropped";
    }
    {
        TinyServer server(TinyServer::Mode::Silent, "");
        ASSERT_TRUE(server.Ready());
        WebAccess web(true);
        web.SetTimeouts(1000, 1000);
        ASSERT_TRUE(web.Request((server.Base() + "/hang").c_str()));
        EXPECT_EQ(PollUntilSettled(web), WebAccess::Progress::Failed);
        EXPECT_EQ(Text(web), "");
        EXPECT_TRUE(server.ClientClosed());
    }
}

TEST(WebAccess, HostNamesAreLookedUpWithoutConnecting) {
    const struct {
        const char* name;
        bool asked;
        const char* address;  // nullptr: the lookup fails
    } cases[] = {
        {"localhost", true, "127.0.0.1"},
        {"127.0.0.1", true, "127.0.0.1"},
        {"no-such-host.invalid", true, nullptr},
        {"", false, nullptr},
        {"a b", false, nullptr},
        {"host/path", false, nullptr},
        {"user@host", false, nullptr},
        {"host:80", false, nullptr},
        {"h\xC3\xB6st", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebAccess web(true);
        web.SetTimeouts(kPatienceMs, kPatienceMs);
        EXPECT_EQ(web.RequestAddress(c.name, 4711), c.asked);
        if (!c.asked) {
            EXPECT_EQ(web.Poll(), WebAccess::Progress::Idle);
            continue;
        }
        const WebAccess::Progress p = PollUntilSettled(web);
        EXPECT_EQ(p, c.address ? WebAccess::Progress::Done : WebAccess::Progress::Failed);
        // Every address of the name (localhost may have ::1 too), none twice.
        bool found = false;
        for (size_t i = 0; i < web.Addresses().size(); ++i) {
            found = found || web.Addresses()[i].Equals(c.address ? c.address : "");
            for (size_t j = 0; j < i; ++j) EXPECT_FALSE(web.Addresses()[i].Equals(web.Addresses()[j].CStr()));
        }
        EXPECT_EQ(found, c.address != nullptr);
        EXPECT_EQ(web.Addresses().empty(), c.address == nullptr);
    }
    EXPECT_FALSE(WebAccess::IsHostName(std::string(254, 'a').c_str()));
    EXPECT_TRUE(WebAccess::IsHostName(std::string(253, 'a').c_str()));
    // Nothing connects to the name: the port listening there sees no connection.
    Socket listener;
    ASSERT_TRUE(listener.Listen(0));
    WebAccess web(true);
    ASSERT_TRUE(web.RequestAddress("localhost", listener.LocalPort()));
    EXPECT_EQ(PollUntilSettled(web), WebAccess::Progress::Done);
    EXPECT_EQ(listener.Accept(0), nullptr);
    // (The same request, made to connect, would have been seen.)
    ASSERT_TRUE(web.Request(("http://localhost:" + std::to_string(listener.LocalPort()) + "/").c_str()));
    std::unique_ptr<Socket> seen;
    EXPECT_TRUE(PollUntil(web, [&] { return (seen = listener.Accept(0)) != nullptr; }));
    web.Close();
    // A synchronous client does not look names up.
    WebAccess blocking;
    EXPECT_FALSE(blocking.RequestAddress("localhost", 4711));
}

// The update check asks its host through this client: an answer "N..." means
// a newer version exists; with no window to ask in, nothing is started.
TEST(WebAccess, TheUpdateCheckAsksItsHostAndReadsTheAnswer) {
    const fixtures::TempFolder folder("update");
    ASSERT_FALSE(folder.path.empty());
    const std::string updater = folder / "detonaut-update";
    FILE* f = std::fopen(updater.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("#!/bin/sh\n", f);
    std::fclose(f);
    // The version it asks about.
    const std::string version = folder / "version.xml";
    f = std::fopen(version.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<version><name value=\"Detonaut\"/><ver value=\"100\"/></version>", f);
    std::fclose(f);
    Orvel::PathBuilder::SetResourceFolderOverride(folder.path.c_str());
    PatientWeb patient;
    const struct {
        TinyServer::Mode mode;
        const char* body;
        bool upToDate;
    } cases[] = {{TinyServer::Mode::Answer, "N 0.2.0", false},
                 {TinyServer::Mode::Answer, "Y", true},
                 {TinyServer::Mode::NoLength, "No", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        TinyServer server(c.mode, c.body);
        ASSERT_TRUE(server.Ready());
        Orvel::Updater u;
        u.updaterPath = updater.c_str();
        u.updateHost = (server.Base() + "/").c_str();
        Orvel::Settings settings;
        EXPECT_EQ(u.IsUpToDate(settings, std::time(nullptr)), c.upToDate);
        EXPECT_TRUE(u.requestSent);
        const std::string head = server.Request();
        EXPECT_EQ(head.rfind("GET /isuptodate.php?name=Detonaut&ver=100&sys=Linux HTTP/1.1", 0), 0u) << head;
        // Nobody to ask: no update is started.
        EXPECT_FALSE(u.OfferUpdate());
    }
    Orvel::PathBuilder::SetResourceFolderOverride(nullptr);
}
