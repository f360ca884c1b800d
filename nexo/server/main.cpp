// nexo-server: the room service as a program. Stops cleanly on SIGTERM or SIGINT.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "nexo/server/Server.h"

// Builds the settings in layers, runs the server until a stop signal comes, then stops it. The
// defaults come first, the TOML file replaces them, and options given on the command line are
// applied last. Bad settings end the program with code 2 and a failed start with code 1, each
// after a message on stderr; a stop by signal returns 0. The signals must be blocked before the
// server exists, because threads inherit the mask of the thread that creates them.
int main(int argc, char** argv) {
    using namespace nexo::server;
    CLI::App app{"nexo-server: realtime rooms, matchmaking, properties and server time"};
    std::string listen, httpAddress, config, directory, advertise;
    // Zero stands for "not given" here, so `--threads 0` or a negative number leaves the value
    // from the file or the default.
    int threads = 0;
    // Optional rather than zero, so that an explicit 0 counts: `--drain-ms 0` overrides a file
    // that says 5000, while leaving the option out keeps the 5000.
    std::optional<std::size_t> maxRooms, maxRoomsPerConnection;
    std::optional<std::int32_t> maxEmptyTtlMs;
    std::optional<int> drainMs;
    std::vector<std::string> ruleFiles, ruleSettings;
    app.add_option("--listen", listen, "WebSocket address HOST:PORT (default 127.0.0.1:9350)");
    app.add_option("--http", httpAddress, "address HOST:PORT of /healthz and /metrics");
    std::string webRoot;
    app.add_option("--web-root", webRoot, "a folder whose files the HTTP port serves (the game's web page)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--config", config, "TOML settings file")->check(CLI::ExistingFile);
    app.add_option("--threads", threads, "I/O threads (default 1)");
    app.add_option("--max-rooms", maxRooms, "rooms on this node (default 10000)");
    app.add_option("--max-rooms-per-connection", maxRoomsPerConnection,
                   "rooms one connection created that may exist at once (default 8)");
    app.add_option("--max-empty-ttl-ms", maxEmptyTtlMs, "longest emptyTtl a create gets (default 300000)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--directory", directory, "redis://HOST:PORT shared by several nodes (default: none)");
    app.add_option("--advertise", advertise, "this node's address for redirects (default ws://LISTEN/)");
    app.add_option("--drain-ms", drainMs, "SIGTERM: how long running rooms may finish first (default 0)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--rules", ruleFiles,
                   "a room rule set NAME=FILE (Lua 5.4; docs/room-rules.md); repeatable");
    app.add_option("--rule-setting", ruleSettings, "a rule set's setting NAME.KEY=VALUE; repeatable");
    // The macro returns from main on a parse error or after `--help`, so nothing below runs with
    // half-read options.
    CLI11_PARSE(app, argc, argv);

    ServerSettings settings;
    // Loaded before any option is applied; moved further down, the assignment of the loaded
    // settings would wipe out what the command line set.
    if (!config.empty()) {
        auto loaded = loadSettingsFile(config, settings);
        if (!loaded.ok()) {
            std::cerr << "nexo-server: " << loaded.error().message << "\n";
            return 2;
        }
        settings = loaded.value();
    }
    // An address given on the command line replaces the file's; false (after saying why) when it
    // does not parse.
    auto address = [](const char* option, const std::string& text, std::string& host, std::uint16_t& port) {
        auto parsed = nexo::server::parseHostPort(text);
        if (!parsed.ok()) {
            std::cerr << "nexo-server: " << option << " wants HOST:PORT: " << parsed.message() << "\n";
            return false;
        }
        host = parsed->host, port = parsed->port;
        return true;
    };
    // An empty string means the option was not given: the parse is skipped and the host and port
    // stay as they are.
    if (!listen.empty() && !address("--listen", listen, settings.listenHost, settings.listenPort))
        return 2;
    if (!httpAddress.empty()) {
        if (!address("--http", httpAddress, settings.httpHost, settings.httpPort))
            return 2;
        settings.httpEnabled = true;
    }
    if (!webRoot.empty()) {
        settings.webRoot = webRoot;
        settings.httpEnabled = true; // on --http's address, or any free port on loopback
    }
    if (!directory.empty())
        settings.directoryUrl = directory;
    if (!advertise.empty())
        settings.advertiseUrl = advertise;
    if (threads > 0)
        settings.threads = threads;
    if (maxRooms)
        settings.maxRooms = *maxRooms;
    if (maxRoomsPerConnection)
        settings.maxRoomsPerConnection = *maxRoomsPerConnection;
    if (drainMs)
        settings.drainMs = *drainMs;
    if (maxEmptyTtlMs)
        settings.maxEmptyRoomTtlMs = *maxEmptyTtlMs;
    // Rule files go in before rule settings whatever their order on the command line: with
    // `--rule-setting a.k=1 --rules a=f.lua`, `a=f.lua` is parsed first. The first bad entry ends
    // the program.
    for (const auto& text : ruleFiles)
        if (auto parsed = rules::parseRuleFile(text, settings.rules); !parsed.ok()) {
            std::cerr << "nexo-server: " << parsed.message() << "\n";
            return 2;
        }
    for (const auto& text : ruleSettings)
        if (auto parsed = rules::parseRuleSetting(text, settings.rules); !parsed.ok()) {
            std::cerr << "nexo-server: " << parsed.message() << "\n";
            return 2;
        }

    // Block the stop signals in every thread; the main thread waits for them with sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // A stop signal that arrives while the server is still starting stays pending and is picked up
    // by sigwait, instead of killing the process before stop() can run.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);

    Server server(settings);
    if (auto started = server.start(); !started) {
        std::cerr << "nexo-server: cannot start: " << started.message() << "\n";
        return 1;
    }
    // The first line on stdout names the bound ports, so a parent that asked for port 0 learns them.
    std::cout << "nexo-server ready port=" << server.port() << " http=" << server.httpPort() << std::endl;
    int received = 0;
    // Returns with the signal consumed, on the main thread in ordinary code, so stop() is not
    // bound by the limits of a signal handler. Both signals remain blocked in this thread during
    // stop(), so a second one does not interrupt it.
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
