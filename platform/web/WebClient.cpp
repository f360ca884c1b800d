/*
 * Fills a request definition for the two shorthand calls and passes it to the virtual send();
 * timeouts, body cap and redirect limit keep the defaults of WebRequestDef.
 */
#include "platform/web/WebClient.h"

namespace platform {

PendingCall WebClient::get(std::string url, WebCallback done) {
    WebRequestDef def;
    def.url = std::move(url);
    return send(std::move(def), std::move(done));
}

PendingCall WebClient::post(std::string url, std::string body, std::string contentType, WebCallback done) {
    WebRequestDef def;
    def.url = std::move(url);
    def.method = "POST";
    def.body = std::move(body);
    def.contentType = std::move(contentType);
    return send(std::move(def), std::move(done));
}

} // namespace platform
