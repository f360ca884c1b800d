#pragma once
// The null web client: sends nothing. Every request fails, one frame later through the engine's
// completion step (as a real answer would arrive), with the error text
// "web requests are off (null web client)", so callers exercise their failure path.
//
// Limits: no network at all; the request's address and limits are not looked at. Dependencies:
// none (platform/engine for the completion queue). Thread safety: main thread only.

#include "platform/engine/MainThreadQueue.h"
#include "platform/web/WebClient.h"

namespace platform {

class NullWebClient final : public WebClient {
  public:
    explicit NullWebClient(Engine& engine) : m_queue(engine) {}

    [[nodiscard]] PendingCall send(WebRequestDef def, WebCallback done) override;
    std::string_view backendName() const override { return "null"; }

    static constexpr std::string_view errorText = "web requests are off (null web client)";

  private:
    MainThreadQueue m_queue;
};

} // namespace platform
