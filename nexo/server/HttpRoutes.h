#pragma once
// What the server answers to plain HTTP: on the HTTP port /healthz and /metrics, and with a web
// root (--web-root) the files under it (the game's browser page); on the WebSocket port /healthz
// and "upgrade required" for anything else. Plain C++: HttpEndpoint.cpp and the sessions write these
// answers with Beast.
//
// Thread safety: pure functions (the metrics are read with relaxed atomics; files are read at each
// request).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nexo::server {

class Metrics;

struct HttpAnswer {
    int status = 200;
    std::string contentType; // empty: no Content-Type header
    std::string body;
};

// Header fields beyond the type, in order.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// An answer with header fields of its own (the web root's files).
struct HttpFileAnswer {
    HttpAnswer answer;
    HttpHeaders headers;
};

// A request on the HTTP port.
HttpAnswer answerHttpPort(std::string_view target, const Metrics& metrics);

// What a request for a file says beyond its target.
struct HttpRequestHead {
    std::string_view target;
    std::string_view ifNoneMatch;    // the If-None-Match field, empty when absent
    std::string_view acceptEncoding; // the Accept-Encoding field, empty when absent
};

// Files served from a web root are at most this large (the page's data file is a few MiB).
constexpr std::size_t maxWebFileBytes = 64 * 1024 * 1024;

// A request on the HTTP port with a web root: /healthz and /metrics as above, every other path a
// file under webRoot ("/" is index.html). Only paths of letters, digits and "._-/" are looked up, no
// segment may start with a dot, and a file reached through a link outside the root is not served
// (404 for all of them, as for a missing file). Each file goes out with its type (application/wasm
// for .wasm), an ETag of its size and time, "Cache-Control: no-cache" (the browser keeps it and
// asks again, and a 304 answers an If-None-Match of the same ETag), and in its precompressed
// form "<file>.gz" with "Content-Encoding: gzip" when one lies beside it and the request accepts gzip.
HttpFileAnswer answerHttpPort(const HttpRequestHead& request, const Metrics& metrics,
                              const std::string& webRoot);

// The Content-Type of a file by its name's extension; application/octet-stream when unknown.
std::string_view webContentType(std::string_view fileName);

// A request on the WebSocket port that is not an upgrade.
HttpAnswer answerWebSocketPort(std::string_view target);

} // namespace nexo::server
