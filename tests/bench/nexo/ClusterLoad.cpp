// nexo_cluster_load: the matchmaking figures of several nodes sharing a directory, against nodes
// that are already running (scripts/bench-cluster starts them). Prints one JSON line per figure.
//   nexo_cluster_load joins URL... [--clients N] [--runs R]   N clients spread over the nodes join by
//       one fee at once (join random, create when none): each join's time, the rooms, the errors
//   nexo_cluster_load redirect URL_A URL_B [--runs R]        a join into a waiting room on node A,
//       from a client on A (no redirect) and from one on B (redirected): each join's time
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nexo/client/Client.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One client plus what its callbacks recorded. The client holds this object's address as listener,
// so a Player must stay where it was built: joins() keeps each behind a unique_ptr, redirect()
// keeps them as locals. The failed flag is sticky; no callback clears it.
struct Player : nexo::ClientListener {
    explicit Player(const std::string& url, const std::string& nick) : client(nexo::ClientSettings{url}) {
        client.setNickname(nick);
        client.setAppVersion("bench");
        client.addListener(this);
    }
    // Runs before the client member is destroyed, so the client never holds a listener that is
    // gone.
    ~Player() override { client.removeListener(this); }
    nexo::Client client;
    nexo::RoomOptions createOnFailure;
    // False counts a missing match as a failure, as redirect() needs; joins() sets it so that the
    // client opens a room with createOnFailure instead.
    bool createWhenNoMatch = false;
    bool failed = false;
    // Stamped inside the callback, so a join's time leaves out the wait for the other clients.
    Clock::time_point joinedAt{};
    void onJoinedRoom() override { joinedAt = Clock::now(); }
    void onJoinRandomFailed(nexo::ErrorCode, const std::string&) override {
        if (createWhenNoMatch)
            client.createRoom(createOnFailure);
        else
            failed = true;
    }
    void onCreateRoomFailed(nexo::ErrorCode, const std::string&) override { failed = true; }
    void onJoinRoomFailed(nexo::ErrorCode, const std::string&) override { failed = true; }
    void onError(nexo::ErrorCode, const std::string&) override { failed = true; }
    void onDisconnected(const std::string&) override { failed = true; }
};

// The fee is both a room property and a lobby property under the key the joinRandom calls filter
// on; change the key in all of these places together.
nexo::RoomOptions duel(int fee) {
    nexo::RoomOptions o;
    o.maxPlayers = 2;
    o.properties = {{"WinCoins", fee}};
    o.lobbyProperties = {"WinCoins"};
    o.emptyRoomTtlMs = 0;
    return o;
}

// Polls the given players in turn on the calling thread, then tests done, until it holds (true) or
// the limit passes (false). A player left out of the list is not polled meanwhile.
template <typename Done>
bool pump(std::vector<Player*> players, Done done, std::chrono::seconds limit = 60s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        for (auto* p : players)
            p->client.poll();
        if (done())
            return true;
        // Keeps the loop from spinning, at a price: an answer arriving during the sleep is seen
        // only in the next round, which can add about 0.2 ms to a measured join.
        std::this_thread::sleep_for(200us);
    }
    return false;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Starts every connection before polling any, so that they proceed side by side.
bool connectAll(const std::vector<Player*>& players) {
    for (auto* p : players)
        p->client.connect();
    return pump(players, [&] {
        return std::all_of(players.begin(), players.end(), [](Player* p) {
            return p->client.state() == nexo::ClientState::ConnectedToMaster;
        });
    });
}

// Each run builds its clients anew and deals them over the nodes in turn: with 3 URLs, client 4
// goes to urls[1].
int joins(const std::vector<std::string>& urls, int clients, int runs) {
    for (int run = 0; run < runs; ++run) {
        std::vector<std::unique_ptr<Player>> owned;
        std::vector<Player*> players;
        for (int i = 0; i < clients; ++i) {
            owned.push_back(
                std::make_unique<Player>(urls[i % urls.size()], std::string("p").append(std::to_string(i))));
            players.push_back(owned.back().get());
        }
        if (!connectAll(players))
            return std::fprintf(stderr, "cannot connect every client\n"), 1;
        // A fee of its own per run (1000, 1001, ...) keeps a run from matching rooms of an earlier
        // one.
        const int fee = 1000 + run;
        // One start for all clients, so a later client's time includes issuing the requests before
        // its own.
        const auto start = Clock::now();
        for (auto* p : players) {
            p->createWhenNoMatch = true;
            p->createOnFailure = duel(fee);
            p->client.joinRandom({{"WinCoins", fee}}, 2);
        }
        // A client is settled once it has failed or sits in a room of two. The result is not
        // checked: after the limit the figures are printed as they stand, and a client still alone
        // shows as a room that is not full.
        pump(players, [&] {
            return std::all_of(players.begin(), players.end(), [](Player* p) {
                return p->failed || (p->client.inRoom() && p->client.currentRoom()->members.size() == 2);
            });
        });
        std::vector<double> times;
        std::map<std::string, int> rooms;
        int errors = 0;
        for (auto* p : players) {
            errors += p->failed;
            if (p->client.inRoom()) {
                times.push_back(ms(p->joinedAt - start));
                ++rooms[p->client.currentRoom()->name];
            }
        }
        int full = 0;
        for (const auto& [name, n] : rooms)
            full += n == 2;
        std::printf(
            "{\"figure\":\"joins\",\"nodes\":%zu,\"clients\":%d,\"rooms\":%zu,\"full\":%d,\"errors\":%d,"
            "\"p50_ms\":%.2f,\"p99_ms\":%.2f,\"max_ms\":%.2f}\n",
            urls.size(), clients, rooms.size(), full, errors, quantile(times, 0.5), quantile(times, 0.99),
            quantile(times, 1.0));
        std::fflush(stdout);
    }
    return 0;
}

int redirect(const std::string& a, const std::string& b, int runs) {
    Player owner(a, "owner"), local(a, "local"), remote(b, "remote");
    if (!connectAll({&owner, &local, &remote}))
        return std::fprintf(stderr, "cannot connect\n"), 1;
    std::map<std::string, std::vector<double>> times;
    for (int run = 0; run < runs; ++run)
        for (Player* joiner : {&local, &remote}) {
            // Gives each join its own fee, so only the room just created can match: run 0 uses
            // 5000 and 5001, run 1 uses 5002 and 5003.
            const int fee = 5000 + run * 2 + (joiner == &remote);
            owner.client.createRoom(duel(fee));
            if (!pump({&owner}, [&] { return owner.client.inRoom(); }))
                return std::fprintf(stderr, "owner cannot create\n"), 1;
            const auto start = Clock::now();
            joiner->client.joinRandom({{"WinCoins", fee}}, 2);
            // Only the joiner is polled here, which keeps the owner's work out of the timing.
            if (!pump({joiner}, [&] { return joiner->client.inRoom() || joiner->failed; }) || joiner->failed)
                return std::fprintf(stderr, "join failed\n"), 1;
            times[joiner == &local ? "local" : "redirected"].push_back(ms(joiner->joinedAt - start));
            joiner->client.leaveRoom(false);
            owner.client.leaveRoom(false);
            // Both must be back at the master before the owner creates the next room.
            pump({&owner, joiner}, [&] {
                return joiner->client.state() == nexo::ClientState::ConnectedToMaster &&
                       owner.client.state() == nexo::ClientState::ConnectedToMaster;
            });
            if (joiner == &remote) {
                // The redirect left it on node A: back to B for the next round, outside the timing.
                remote.client.disconnect();
                pump({&remote}, [&] { return remote.client.state() == nexo::ClientState::Disconnected; });
                // The deliberate disconnect set this through onDisconnected; left set, it would
                // end the next timed join at once as failed.
                remote.failed = false;
                if (!connectAll({&remote}))
                    return std::fprintf(stderr, "cannot connect again\n"), 1;
            }
        }
    for (const auto& [kind, t] : times)
        std::printf("{\"figure\":\"join\",\"kind\":\"%s\",\"runs\":%zu,\"p50_ms\":%.3f,\"p99_ms\":%.3f}\n",
                    kind.c_str(), t.size(), quantile(t, 0.5), quantile(t, 0.99));
    return 0;
}

} // namespace

// Exit status 2 means bad usage; 1 comes from joins() or redirect() when a client cannot connect,
// create or join.
int main(int argc, char** argv) {
    if (argc < 3)
        return std::fprintf(stderr,
                            "usage: nexo_cluster_load joins URL... | redirect URL_A URL_B [--runs R]\n"),
               2;
    const std::string mode = argv[1];
    std::vector<std::string> urls;
    int clients = 200, runs = 5;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--clients") && i + 1 < argc)
            clients = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            urls.push_back(argv[i]);
    }
    if (mode == "joins")
        return joins(urls, clients, runs);
    if (mode == "redirect" && urls.size() == 2)
        return redirect(urls[0], urls[1], runs);
    return std::fprintf(stderr, "unknown mode\n"), 2;
}
