#include "nexo/server/HttpRoutes.h"

#include "nexo/server/Metrics.h"

namespace nexo::server {

namespace {

// The path of a request target: a query ("/metrics?x=1") does not change what is asked for.
std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

} // namespace

HttpAnswer answerHttpPort(std::string_view target, const Metrics& metrics) {
    target = pathOf(target);
    // A draining node says so, so that a load balancer sends new players elsewhere.
    if (target == "/healthz" && metrics.draining.load(std::memory_order_relaxed) != 0)
        return {503, "text/plain", "draining\n"};
    // Without its shared directory the node still serves its rooms but matchmaking answers
    // unavailable: a load balancer should send new players to a node whose directory answers.
    if (target == "/healthz" && metrics.directoryUp.load(std::memory_order_relaxed) == 0)
        return {503, "text/plain", "matchmaking unavailable\n"};
    if (target == "/healthz")
        return {200, "text/plain", "ok\n"};
    if (target == "/metrics")
        return {200, "text/plain; version=0.0.4", metrics.renderPrometheus()};
    return {404, "", "not found\n"};
}

HttpAnswer answerWebSocketPort(std::string_view target) {
    target = pathOf(target);
    if (target == "/healthz")
        return {200, "text/plain", "ok\n"};
    return {426, "text/plain", "this port speaks WebSocket\n"};
}

} // namespace nexo::server
