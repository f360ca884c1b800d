#pragma once
// One GET of a node's /metrics over plain HTTP (the text as it came, head included), for the
// load tools that read the server's own figures while they run. Empty when the node does not
// answer within two seconds.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace nexo::tools {

inline std::string fetchMetricsText(const std::string& hostPort) {
    const auto colon = hostPort.rfind(':');
    if (colon == std::string::npos)
        return {};
    const int port = std::atoi(hostPort.c_str() + colon + 1);
    if (port <= 0)
        return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &addr.sin_addr) != 1)
        return {};
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string text;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request =
            "GET /metrics HTTP/1.1\r\nHost: " + hostPort + "\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buf[4096];
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
                text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

} // namespace nexo::tools
