#pragma once
// What the server answers to plain HTTP: on the HTTP port /healthz and /metrics, on the WebSocket
// port /healthz and "upgrade required" for anything else. Plain C++: HttpEndpoint.cpp and the
// sessions write these answers with Beast.
//
// Thread safety: pure functions (the metrics are read with relaxed atomics).

#include <string>
#include <string_view>

namespace nexo::server {

class Metrics;

struct HttpAnswer {
    int status = 200;
    std::string contentType; // empty: no Content-Type header
    std::string body;
};

// A request on the HTTP port.
HttpAnswer answerHttpPort(std::string_view target, const Metrics& metrics);

// A request on the WebSocket port that is not an upgrade.
HttpAnswer answerWebSocketPort(std::string_view target);

} // namespace nexo::server
