// Who meets whom: a session joins a room at random only when it connected with the same
// application version, application id and region as the room's creator. The id and the region
// travel in the connect message, so this also covers their encoding.
#include <gtest/gtest.h>

#include "MemorySession.h"

using namespace nexo;
using namespace nexotest;

TEST(MatchScope, OnlySessionsOfOneVersionApplicationAndRegionMeet) {
    struct Case {
        const char* name;
        ConnectRequest joiner;
        bool meets;
    };
    const ConnectRequest creator{"0.1.5", "B", "b", AuthType::Guest, {}, "zarvello-duel", "eu"};
    const Case cases[] = {
        {"same scope", {"0.1.5", "A", "a", AuthType::Guest, {}, "zarvello-duel", "eu"}, true},
        {"other region", {"0.1.5", "A", "a", AuthType::Guest, {}, "zarvello-duel", "us"}, false},
        {"other application", {"0.1.5", "A", "a", AuthType::Guest, {}, "other-game", "eu"}, false},
        {"other version", {"0.1.6", "A", "a", AuthType::Guest, {}, "zarvello-duel", "eu"}, false},
        {"no id, no region", {"0.1.5", "A", "a", AuthType::Guest, {}}, false},
        // The parts are kept apart: an id that ends like a region does not make up for it.
        {"parts shifted", {"0.1.5", "A", "a", AuthType::Guest, {}, "zarvello-due", "leu"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryServer server;
        auto b = server.open();
        b->deliver(ConnectRequest(creator));
        RoomOptions options;
        options.maxPlayers = 2;
        b->deliver(CreateRoomRequest{1, options});
        server.loop.run();
        ASSERT_EQ(b->all<JoinedEvent>().size(), 1u);

        auto a = server.open();
        a->deliver(ConnectRequest(c.joiner));
        a->deliver(JoinRandomRequest{2, {}, 0});
        server.loop.run();
        EXPECT_EQ(a->all<JoinedEvent>().size(), c.meets ? 1u : 0u);
        EXPECT_EQ(a->all<ErrorEvent>().size(), c.meets ? 0u : 1u) << "no room: joinRandom is refused";
    }
}
