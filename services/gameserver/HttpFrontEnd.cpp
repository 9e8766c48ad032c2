#include "services/gameserver/HttpFrontEnd.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace GameServer {

namespace {

void Send(httplib::Response& res, const Answer& answer) {
    res.status = answer.status;
    res.set_content(answer.body, "text/plain; charset=utf-8");
}

}  // namespace

HttpFrontEnd::HttpFrontEnd(GameService& service, int threads, int timeoutMs)
    : service_(service), server_(std::make_unique<httplib::Server>()) {
    size_t workers = threads < 1 ? 1 : static_cast<size_t>(threads);
    server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // Requests are one short line: a slow or oversized one is cut off early.
    server_->set_payload_max_length(kMaxRequestBytes);
    const std::chrono::milliseconds timeout(timeoutMs < 1 ? 1 : timeoutMs);
    server_->set_read_timeout(timeout);
    server_->set_write_timeout(timeout);
    // The library counts an idle connection's time in whole seconds.
    server_->set_keep_alive_timeout(static_cast<time_t>((timeout.count() + 999) / 1000));
    server_->set_keep_alive_max_count(100);
    // Headers and body go out in two writes: without this a kept-alive
    // client waits for the delayed acknowledgement of the first.
    server_->set_tcp_nodelay(true);

    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        if (req.target.size() > kMaxRequestBytes || req.body.size() > kMaxRequestBytes) {
            Send(res, GameService::Refusal(414, "request too long"));
            return;
        }
        Parameters parameters;
        for (const auto& p : req.params) {
            if (parameters.size() > kMaxParameters) {
                break;  // the service refuses more than its bound anyway
            }
            parameters.emplace_back(p.first, p.second);
        }
        Send(res, service_.Handle(parameters, req.remote_addr));
    };
    server_->Get(R"(/.*)", handle);
    auto refuse = [](const httplib::Request&, httplib::Response& res) {
        Send(res, GameService::Refusal(405, "only GET is answered"));
    };
    server_->Post(R"(/.*)", refuse);
    server_->Put(R"(/.*)", refuse);
    server_->Delete(R"(/.*)", refuse);
    server_->Patch(R"(/.*)", refuse);
    // Errors found by the HTTP library itself (a bad request line, a body
    // above the bound) get the same plain answer as the service's own.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            Send(res, GameService::Refusal(res.status, "bad request"));
        }
    });
    server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Send(res, GameService::Refusal(500, "internal error"));
    });
}

HttpFrontEnd::~HttpFrontEnd() { Stop(); }

int HttpFrontEnd::Bind(const std::string& address, int port) {
    if (port < 0 || port > 65535) {
        return -1;
    }
    if (port == 0) {
        return server_->bind_to_any_port(address);
    }
    return server_->bind_to_port(address, port) ? port : -1;
}

bool HttpFrontEnd::Run() {
    running_ = true;
    bool ok = true;
    if (!stopRequested_) {
        ok = server_->listen_after_bind();
    }
    running_ = false;
    return ok;
}

void HttpFrontEnd::Stop() {
    stopRequested_ = true;
    // The library's stop does nothing before its loop runs: wait for the loop
    // when Run has begun, so that no Stop is lost.
    while (running_ && !server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_->stop();
}

}  // namespace GameServer
