/*
 * Turns a request target into a status, a type and a body, without touching a socket. The target
 * first loses its query; the fixed status paths are then answered from the metrics, and with a web
 * root other paths go through a check of their characters, a lookup on disk and a check that the
 * resolved file lies under the root. Only then are the packed form, the ETag and the 304 decided,
 * and the body is read last. Failed lookups share one 404, so a client cannot tell a refused path
 * from a missing file.
 */
#include "nexo/server/HttpRoutes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "nexo/server/Metrics.h"

namespace nexo::server {

namespace {

// The path of a request target: a query ("/metrics?x=1") does not change what is asked for.
std::string_view pathOf(std::string_view target) {
    // Without a '?' find gives npos, and substr cuts that count down to the whole target.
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
    // Reached only when neither 503 applied. A directoryUp of -1, a node without a shared
    // directory, also counts as healthy, since only 0 is refused above.
    if (target == "/healthz")
        return {200, "text/plain", "ok\n"};
    if (target == "/metrics")
        return {200, "text/plain; version=0.0.4", metrics.renderPrometheus()};
    return {404, "", "not found\n"};
}

std::string_view webContentType(std::string_view fileName) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // The comparison is case-sensitive, and a name that is nothing but an extension (".js") gets
    // the fallback type.
    for (const auto& [extension, type] : types)
        if (fileName.size() > extension.size() && fileName.ends_with(extension))
            return type;
    return "application/octet-stream";
}

namespace {

// A path the web root may answer: letters, digits and "._-/", no empty, "." or dot-led segment.
bool servablePath(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return false;
    // True while the next character would open a segment. In "/a/.env" the second slash sets it
    // again, so the dot after it is refused, while the dot in "/a/b.js" passes. Percent escapes
    // are not decoded: '%' is not a plain character, so a path with one is refused.
    bool segmentStart = true;
    for (std::size_t i = 1; i < path.size(); ++i) {
        char c = path[i];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        if (c == '/') {
            if (segmentStart)
                return false; // "//"
            segmentStart = true;
            continue;
        }
        if (!plain || (segmentStart && c == '.'))
            return false;
        segmentStart = false;
    }
    // A trailing slash ("/a/") gets this far; the caller's test for a regular file turns it down.
    return true;
}

bool acceptsGzip(std::string_view acceptEncoding) {
    std::size_t at = acceptEncoding.find("gzip");
    if (at == std::string_view::npos)
        return false;
    // "gzip;q=0" refuses it.
    std::string_view rest = acceptEncoding.substr(at + 4);
    // Only gzip's own parameters count: in "gzip, br;q=0" the part kept after "gzip" is empty, so
    // the q=0 of br does not refuse it.
    rest = rest.substr(0, rest.find(','));
    return rest.find("q=0") == std::string_view::npos || rest.find("q=0.") != std::string_view::npos;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return body;
}

} // namespace

HttpFileAnswer answerHttpPort(const HttpRequestHead& request, const Metrics& metrics,
                              const std::string& webRoot) {
    std::string_view path = pathOf(request.target);
    // The status paths come before the files, so a file named "metrics" in the web root is never
    // served under that path.
    if (webRoot.empty() || path == "/healthz" || path == "/metrics")
        return {answerHttpPort(request.target, metrics), {}};
    const HttpFileAnswer notFound{{404, "text/plain", "not found\n"}, {}};
    if (path == "/")
        path = "/index.html";
    if (!servablePath(path))
        return notFound;
    namespace fs = std::filesystem;
    std::error_code error;
    // The root is resolved too, because file is compared with it below in resolved form; a root
    // given as a relative path or a link would otherwise never match.
    fs::path root = fs::canonical(webRoot, error);
    if (error)
        return notFound;
    // The leading slash has to go: joining an absolute path to root would replace root instead of
    // extending it.
    fs::path file = fs::canonical(root / fs::path(path.substr(1)), error);
    if (error || !fs::is_regular_file(file, error))
        return notFound;
    // Within the root, also after links are followed.
    auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // The comparison goes by path components, not characters: for root /srv/web, the file
    // /srv/web2/a differs at "web2" and is refused, though the strings share a prefix.
    if (rootEnd != root.end())
        return notFound;
    fs::path sent = file;
    bool gzip = false;
    if (acceptsGzip(request.acceptEncoding)) {
        fs::path packed = file;
        // Appends to the name without a separator, so app.js becomes app.js.gz.
        packed += ".gz";
        if (fs::is_regular_file(packed, error))
            sent = packed, gzip = true;
    }
    auto size = fs::file_size(sent, error);
    if (error || size > maxWebFileBytes)
        return notFound;
    auto written = fs::last_write_time(sent, error);
    // Size and time are those of the form sent, and "-gz" keeps the tags of the packed and the
    // plain form apart: a packed file of 1200 bytes gets "1200-<time>-gz" in quotes.
    std::string etag = "\"" + std::to_string(size) + "-" +
                       std::to_string(written.time_since_epoch().count()) + (gzip ? "-gz" : "") + "\"";
    // The type comes from file, not sent, so app.js.gz still goes out as JavaScript.
    HttpFileAnswer result{{200, std::string(webContentType(file.filename().string())), {}},
                          {{"ETag", etag}, {"Cache-Control", "no-cache"}, {"Vary", "Accept-Encoding"}}};
    if (gzip)
        result.headers.emplace_back("Content-Encoding", "gzip");
    // Compared before the body is read, so a 304 costs no file read, yet it carries the same
    // headers as the 200 would.
    if (request.ifNoneMatch == etag) {
        result.answer.status = 304;
        return result;
    }
    auto body = readWholeFile(sent);
    if (!body)
        return notFound;
    result.answer.body = std::move(*body);
    return result;
}

// Takes no metrics, so /healthz on this port says ok even while the node drains.
HttpAnswer answerWebSocketPort(std::string_view target) {
    target = pathOf(target);
    if (target == "/healthz")
        return {200, "text/plain", "ok\n"};
    return {426, "text/plain", "this port speaks WebSocket\n"};
}

} // namespace nexo::server
