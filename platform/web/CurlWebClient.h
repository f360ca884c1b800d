#pragma once
// The web client on libcurl: every request runs on one worker thread that drives libcurl's multi
// interface, so any number of requests share one thread and none blocks a frame. Answers go
// through a MainThreadQueue and reach their requesters in the engine's completion step.
//
// Limits: HTTP and HTTPS only (redirects too); bodies are held in memory, up to each request's cap;
// compressed answers are accepted and the cap applies to the decoded bytes. Dependencies: libcurl,
// opened at the first request (CurlLibrary.h: no curl header is seen by users), platform/engine.
//
// Thread safety: the public interface is main-thread only. The worker thread touches only the
// transfers it owns and the two hand-over points, the submission queue (guarded by a mutex) and
// the completion queue (MainThreadQueue::post); it never calls game code.
// Destroying the client aborts every transfer and joins the worker; no completion is delivered
// after that, and handles that outlive the client cancel nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/engine/MainThreadQueue.h"
#include "platform/web/WebClient.h"

namespace platform {

struct CurlWebClientDef {
    std::string userAgent = "zarvello";
    // Passed to libcurl's no-proxy list: "*" ignores any proxy set in the environment (tests that
    // talk to loopback set it). Empty: the environment decides.
    std::string noProxy;
};

class CurlWebClient final : public WebClient {
  public:
    explicit CurlWebClient(Engine& engine, CurlWebClientDef def = {});
    ~CurlWebClient() override;

    [[nodiscard]] PendingCall send(WebRequestDef def, WebCallback done) override;
    std::string_view backendName() const override { return "curl"; }

    // Requests whose answer has not been delivered (or dropped) yet.
    std::size_t pendingCount() const { return m_pending.size(); }

  private:
    class Worker;
    struct Pending {
        std::shared_ptr<PendingCall::State> state;
        WebCallback done;
    };
    void deliver(std::uint64_t id, WebResponse response);

    CurlWebClientDef m_def;
    MainThreadQueue m_queue;
    std::unordered_map<std::uint64_t, Pending> m_pending;
    std::uint64_t m_nextId = 1;
    Worker* worker();
    std::shared_ptr<Worker> m_worker; // made by worker() on the first request
};

} // namespace platform
