// A room-service client as its own process, so a test can kill it without a goodbye:
// nexo_test_peer URL FEE joins (or creates) a duel room for FEE, prints "joined ACTOR", then polls
// until it is killed.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "nexo/client/Client.h"

namespace {

class Peer : public nexo::ClientListener {
  public:
    Peer(nexo::Client& client, int fee) : m_client(client), m_fee(fee) {}
    void onConnectedToMaster() override { m_client.joinRandom({{"WinCoins", m_fee}}, 2); }
    void onJoinRandomFailed(nexo::ErrorCode, const std::string&) override {
        nexo::RoomOptions o;
        o.properties = {{"WinCoins", m_fee}};
        o.lobbyProperties = {"WinCoins"};
        o.playerTtlMs = 5000;
        o.emptyRoomTtlMs = 60000;
        m_client.createRoom(o);
    }
    void onJoinedRoom() override {
        std::printf("joined %d\n", m_client.currentRoom()->localActor);
        std::fflush(stdout);
    }

  private:
    nexo::Client& m_client;
    int m_fee;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    nexo::Client client(nexo::ClientSettings{argv[1]});
    client.setNickname("peer");
    client.setAppVersion("0.1.5");
    Peer peer(client, std::stoi(argv[2]));
    client.addListener(&peer);
    client.connect();
    for (;;) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
