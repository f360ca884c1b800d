/*
 * Refuses each request by posting a fixed failure to the completion queue, so `done` never runs
 * inside send() itself and a cancelled request stays silent.
 */
#include "platform/web/NullWebClient.h"

namespace platform {

PendingCall NullWebClient::send(WebRequestDef def, WebCallback done) {
    auto [call, state] = PendingCall::make();
    m_queue.post([state = state, done = std::move(done), url = std::move(def.url)] {
        if (!state->complete() || !done)
            return;
        WebResponse response;
        response.error = std::string(errorText);
        response.url = url;
        done(response);
    });
    return std::move(call);
}

} // namespace platform
