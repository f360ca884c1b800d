/*
 * Splits an address into its parts, appends the escaped token to its target, and judges the reply
 * by status and body, keeping no state between calls.
 */
#include "nexo/server/SocialToken.h"

#include <cctype>

#include <nlohmann/json.hpp>

namespace nexo::server {

std::string urlEncode(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so byte 0xE9 gives the hex indexes 14 and 9 (%E9) rather than negative ones.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::optional<HttpUrl> parseHttpUrl(const std::string& url) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0)
        return std::nullopt;
    const auto rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    // With no slash, npos makes this the whole rest: "host:8080" gives port "8080" and target "/".
    const auto authority = rest.substr(0, slash);
    HttpUrl u;
    u.target = slash == std::string::npos ? "/" : rest.substr(slash);
    const auto colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    u.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    if (u.host.empty())
        return std::nullopt;
    return u;
}

std::string tokenCheckTarget(const HttpUrl& url, std::string_view token) {
    return url.target + urlEncode(token);
}

bool tokenAnswerConfirms(int status, std::string_view body, const std::string& userId) {
    if (status != 200)
        return false;
    // With exceptions off, malformed JSON becomes a discarded value, which is_object() turns into
    // false.
    auto json = nlohmann::json::parse(body, nullptr, false);
    return json.is_object() && json.contains("id") && json["id"].is_string() && json["id"] == userId;
}

} // namespace nexo::server
