#pragma once
// The plain parts of checking a social login: where the verification address points, how the
// token is put into it, and whether the answer confirms the user. The HTTP exchange itself is
// TokenCheck.cpp's.
//
// Thread safety: pure functions.

#include <optional>
#include <string>
#include <string_view>

namespace nexo::server {

struct HttpUrl {
    std::string host, port, target;
};

// "http://host[:port]/path" -> its parts; nothing for any other scheme or an empty host.
std::optional<HttpUrl> parseHttpUrl(const std::string& url);

// Percent-encodes everything but RFC 3986's unreserved characters.
std::string urlEncode(std::string_view s);

// What the check asks for: the verification address with the token appended.
std::string tokenCheckTarget(const HttpUrl& url, std::string_view token);

// True only for a 200 answer whose JSON object's "id" is the string `userId`.
bool tokenAnswerConfirms(int status, std::string_view body, const std::string& userId);

} // namespace nexo::server
