#pragma once
// Web requests: a GET (and a POST) that completes in the background and calls back on the main
// thread, in the engine's completion step, with the body or the error text.
//
// A request is bounded on every side, because answers come from outside: a connect timeout, a
// total timeout, a cap on the body (refused as soon as it is known to be larger, without reading
// the rest), and a limit on redirects. Only http:// and https:// addresses are fetched, and
// redirects may not leave them.
//
// The returned PendingCall is the requester's hold on the request: keep it as a member, and a
// requester destroyed before the answer is never called (the transfer is aborted). A discarded
// handle cancels the request at once; call detach() on it to fire and forget.
//
// Thread safety: main thread only; implementations that use threads say so.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/PendingCall.h"

namespace platform {

struct WebRequestDef {
    std::string url;
    std::string method = "GET";          // "GET" or "POST"
    std::string body;                    // POST only: the bytes sent
    std::string contentType;             // POST only; empty: application/x-www-form-urlencoded
    std::vector<std::string> headers;    // extra "Name: value" lines
    int connectTimeoutMs = 5000;         // TCP (and TLS) connect, per attempt
    int totalTimeoutMs = 15000;          // the whole request, redirects included
    std::size_t maxBodyBytes = 8u << 20; // 8 MiB; a larger body fails the request
    int maxRedirects = 5;                // more fail the request; 0: redirects are not followed
};

struct WebResponse {
    std::string error; // empty on success; otherwise what went wrong, in words
    int status = 0;    // HTTP status of the last answer; 0 when no answer came
    std::string body;  // the body (also kept for an HTTP error status, when it fitted)
    std::string url;   // the address that answered, after redirects

    bool ok() const { return error.empty(); }
};

using WebCallback = std::function<void(const WebResponse&)>;

class WebClient {
  public:
    virtual ~WebClient() = default;

    // Starts the request; `done` runs once on the main thread unless the handle is cancelled first.
    // An HTTP status of 400 or above is a failure ("HTTP 404 Not Found"), as is any transfer error.
    [[nodiscard]] virtual PendingCall send(WebRequestDef def, WebCallback done) = 0;
    virtual std::string_view backendName() const = 0;

    [[nodiscard]] PendingCall get(std::string url, WebCallback done);
    [[nodiscard]] PendingCall post(std::string url, std::string body, std::string contentType,
                                   WebCallback done);
};

} // namespace platform
