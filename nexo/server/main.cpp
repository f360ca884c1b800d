// nexo-server: the room service as a program. Stops cleanly on SIGTERM or SIGINT.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>

#include "nexo/server/Server.h"

int main(int argc, char** argv) {
    using namespace nexo::server;
    CLI::App app{"nexo-server: realtime rooms, matchmaking, properties and server time"};
    std::string listen, httpAddress, config;
    int threads = 0;
    app.add_option("--listen", listen, "WebSocket address HOST:PORT (default 127.0.0.1:9350)");
    app.add_option("--http", httpAddress, "address HOST:PORT of /healthz and /metrics");
    app.add_option("--config", config, "TOML settings file")->check(CLI::ExistingFile);
    app.add_option("--threads", threads, "I/O threads (default 1)");
    CLI11_PARSE(app, argc, argv);

    ServerSettings settings;
    if (!config.empty()) {
        auto loaded = loadSettingsFile(config, settings);
        if (!loaded.ok()) {
            std::cerr << "nexo-server: " << loaded.error().message << "\n";
            return 2;
        }
        settings = loaded.value();
    }
    if (!listen.empty() && !parseHostPort(listen, settings.listenHost, settings.listenPort)) {
        std::cerr << "nexo-server: --listen wants HOST:PORT\n";
        return 2;
    }
    if (!httpAddress.empty()) {
        if (!parseHostPort(httpAddress, settings.httpHost, settings.httpPort)) {
            std::cerr << "nexo-server: --http wants HOST:PORT\n";
            return 2;
        }
        settings.httpEnabled = true;
    }
    if (threads > 0)
        settings.threads = threads;

    // Block the stop signals in every thread; the main thread waits for them with sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Server server(settings);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "nexo-server: cannot start: " << error << "\n";
        return 1;
    }
    // The first line on stdout names the bound ports, so a parent that asked for port 0 learns them.
    std::cout << "nexo-server ready port=" << server.port() << " http=" << server.httpPort() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
