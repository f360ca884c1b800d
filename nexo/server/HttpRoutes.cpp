#include "nexo/server/HttpRoutes.h"

#include "nexo/server/Metrics.h"

namespace nexo::server {

HttpAnswer answerHttpPort(std::string_view target, const Metrics& metrics) {
    if (target == "/healthz")
        return {200, "text/plain", "ok\n"};
    if (target == "/metrics")
        return {200, "text/plain; version=0.0.4", metrics.renderPrometheus()};
    return {404, "", "not found\n"};
}

HttpAnswer answerWebSocketPort(std::string_view target) {
    if (target == "/healthz")
        return {200, "text/plain", "ok\n"};
    return {426, "text/plain", "this port speaks WebSocket\n"};
}

} // namespace nexo::server
