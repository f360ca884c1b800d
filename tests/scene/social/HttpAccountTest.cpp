// The social account over the HTTP graph client, against local test servers for the graph and the
// picture host: the first login, a log out and a new login, the next run without network, failed
// logins, and answers that are too big, not pictures or not profiles.
#include "SocialFixture.h"

#include "platform/social/SocialSdk.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Toggle.h"
#include "social/Profile.h"
#include "tests/support/HttpTestServer.h"

using namespace zarvello;

namespace {

// Routes are keyed by path and query together. The token check is a prefix of the profile query,
// so the two stay separate only as whole strings; shortening either would mix up their answers and
// request counts.
constexpr const char* profilePath = "/me?fields=id,first_name,email";
constexpr const char* tokenCheckPath = "/me?fields=id";
// The 42 is the id that the graph's answers below give the player. A test that changes the id
// there must route the matching picture path too.
constexpr const char* picturePath = "/42/picture?width=256&height=256";
// The leak checks search the log for this exact text, so it must not occur in ordinary log output.
// One refused login below also repeats it in the graph's reply and has to be changed along with
// it.
const std::string token = "tok-SECRET-1234";

// Gives each test a graph on which the whole login succeeds: token check, profile, then picture. A
// test replaces the one route it wants to go wrong and leaves the others, which shows at which
// step the login stopped. `startHttp` begins a run over the same preference store, so calling it
// twice plays two runs of one player.
struct HttpAccount : test::SocialFixture {
    test::HttpTestServer graph;

    void SetUp() override {
        SocialFixture::SetUp();
        graph.route(tokenCheckPath, {.body = R"({"id":"42"})"});
        graph.route(profilePath, {.body = R"({"id":"42","first_name":"Ada","email":"ada@example.org"})"});
        graph.route(picturePath, {.headers = {"Content-Type: image/jpeg"}, .body = jpeg("42")});
    }
    std::string host() { return graph.url(""); }

    // Presses the connect action and waits for the picture routine to end.
    void connect() {
        account().CollectConnectBonus();
        // Ends on a failed login as well as on a finished picture, so returning does not mean
        // success and callers check the outcome themselves. The assertion leaves only this helper:
        // after a timeout the calling test still goes on. The two frames that follow let the
        // profile view catch up with the new picture.
        ASSERT_TRUE(until([&] { return pictureDone() || logged("Error in Facebook login"); }));
        frames(2);
    }
    // Sees only the lines logged since the last `log.clear()`, so it has to be called before the
    // log is emptied.
    bool tokenLeaked() {
        for (const auto& line : log.lines())
            if (line.find(token) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(HttpAccount, FirstLoginNamesCachesAndShowsThePictureAndPublishesOnce) {
    startHttp(host(), token);
    const std::string guest = PlayerInfo::player_Name;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" test.
    EXPECT_EQ(guest.rfind("Guest_", 0), 0u);
    connect();

    EXPECT_EQ(PlayerInfo::player_Name, "Ada");
    EXPECT_EQ(prefs.getString("playerName", ""), "Ada");
    // A login whose picture arrives leaves avatar 6. The tests with a bad picture rely on the
    // difference: there the earlier 3 must remain.
    EXPECT_EQ(PlayerInfo::playerAvatarID, 6);
    EXPECT_EQ(prefs.getInt("PA", 0), 6);
    EXPECT_EQ(fbConnect(), 1);
    EXPECT_TRUE(account().isFBConnected);
    ASSERT_TRUE(account().PlayerPhoto);
    EXPECT_EQ(account().PlayerPhoto->width, 256);
    EXPECT_EQ(account().localPlayerTexture->height, 256);
    // The cache is Base64 of a JPEG that decodes to the same size.
    auto bytes = platform::decodeBase64(cachedPicture());
    ASSERT_TRUE(bytes.ok()) << cachedPicture().substr(0, 40);
    // The size is asserted first because the next lines index the bytes directly; 0xff 0xd8 is the
    // marker that opens every JPEG.
    ASSERT_GE(bytes->size(), 3u);
    EXPECT_EQ((*bytes)[0], 0xff);
    EXPECT_EQ((*bytes)[1], 0xd8);
    auto decoded = codec.decode(*bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->width, 256);
    EXPECT_EQ(connected, 1);
    // Shown: the menu's profile box redrew with the picture (its flag raised by the download).
    auto boxes = engine().scenes().active()->root().getComponentsInChildren<Profile>(false);
    ASSERT_FALSE(boxes.empty());
    ASSERT_TRUE(boxes.front()->userImage);
    EXPECT_EQ(boxes.front()->userImage->sprite, account().PlayerPhoto);
    EXPECT_TRUE(logged(graph.url(picturePath))) << "the picture address is logged";

    // The token went to the graph as a bearer header, never in an address or a log line.
    EXPECT_NE(graph.lastHead(profilePath).find("Authorization: Bearer " + token), std::string::npos);
    EXPECT_EQ(graph.lastHead(profilePath).find("access_token"), std::string::npos);
    EXPECT_FALSE(tokenLeaked());

    // Log out: the cache and the connection go, the picture in memory and the name stay.
    account().LogOutFB();
    EXPECT_EQ(fbConnect(), 0);
    EXPECT_EQ(cachedPicture(), "");
    EXPECT_EQ(PlayerInfo::playerAvatarID, 0);
    EXPECT_EQ(PlayerInfo::player_Name, "Ada");
    EXPECT_TRUE(account().PlayerPhoto);
    EXPECT_FALSE(run->social->isLoggedIn());

    // In again, through the interactive login: renamed, re-cached, and connected again.
    log.clear();
    // The name survived the log out, so "Ada" would still be there even if the second login never
    // asked for the profile. Storing another name first makes the check at the end prove that the
    // login renamed the player.
    PlayerInfo::player_Name = "Someone";
    PlayerInfo::SaveValues();
    account().FBLogin();
    ASSERT_TRUE(until([&] { return pictureDone(); }));
    EXPECT_EQ(PlayerInfo::player_Name, "Ada");
    EXPECT_EQ(fbConnect(), 1);
    EXPECT_NE(cachedPicture(), "");
    // The counter is not reset between the two logins, so it stands at 1 + 1.
    EXPECT_EQ(connected, 2) << "every login that connects is announced";
}

// Two runs share one preference store: the first fills the cache, the second can get a picture
// from nowhere else.
TEST_F(HttpAccount, TheNextRunWithoutNetworkShowsTheCachedPicture) {
    startHttp(host(), token);
    connect();
    // Without a cached picture the second run would prove nothing, so the test stops here.
    ASSERT_NE(cachedPicture(), "");
    const std::string name = PlayerInfo::player_Name;

    // The next run: nothing answers at the graph's address.
    test::RefusingPort dead;
    log.clear();
    startHttp("http://127.0.0.1:" + std::to_string(dead.port()), token);
    ASSERT_TRUE(account().PlayerPhoto) << "the cached picture is read at start-up";
    EXPECT_EQ(account().PlayerPhoto->width, 256);
    EXPECT_TRUE(logged("reading Tex"));
    ASSERT_TRUE(until([&] { return logged("Error in Facebook login"); }));
    // The extra frames give a second read of the cache time to show up in the log before the count
    // is taken.
    frames(10);
    EXPECT_EQ(count("reading Tex"), 1) << "the cache is read once at start-up, not again when the SDK is up";
    EXPECT_EQ(PlayerInfo::player_Name, name);
    EXPECT_EQ(PlayerInfo::playerAvatarID, 6);
    // A login that fails for want of a network is no log out: the stored connection and picture
    // both stay.
    EXPECT_EQ(fbConnect(), 1);
    EXPECT_NE(cachedPicture(), "");
    EXPECT_TRUE(account().PlayerPhoto);
}

TEST_F(HttpAccount, AFailedLoginLogsTheErrorTextAndChangesNothing) {
    struct Case {
        const char* what;
        std::string token;
        test::HttpReply tokenCheck;
        const char* logs;
    };
    // In the first case the graph would accept the login, so the refusal has to come from the
    // client noticing its empty token. In the second the graph's own message repeats the token,
    // and the expected line has "[token]" in its place: the text is logged, but with the token cut
    // out.
    const Case cases[] = {
        {"no token", "", {.body = R"({"id":"42"})"}, "Error in Facebook login no access token"},
        {"the graph refuses the token",
         token,
         {.status = 401,
          .reason = "Unauthorized",
          .body = R"({"error":{"message":"Invalid OAuth access token tok-SECRET-1234","code":190}})"},
         "Error in Facebook login HTTP 401 Unauthorized: Invalid OAuth access token [token]"},
        {"an answer without an id",
         token,
         {.body = R"({"name":"x"})"},
         "Error in Facebook login the graph gave no user id"},
    };
    // The store is emptied before `startHttp`, so each case starts as a new guest. `connected`
    // needs no reset, since no case here raises it from 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph.route(tokenCheckPath, c.tokenCheck);
        prefs.deleteAll();
        log.clear();
        startHttp(host(), c.token);
        const std::string name = PlayerInfo::player_Name;
        // Taken after start-up, which may store values of its own; from here on a difference can
        // only come from the failed login.
        const auto before = prefs.snapshot();
        account().CollectConnectBonus();
        ASSERT_TRUE(until([&] { return logged("Error in Facebook login"); }));
        // The error line may come before other work has ended, so a late write gets ten frames to
        // appear before the state is compared.
        frames(10);
        EXPECT_TRUE(logged(c.logs)) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_FALSE(tokenLeaked());
        EXPECT_EQ(PlayerInfo::player_Name, name);
        EXPECT_EQ(prefs.snapshot(), before);
        EXPECT_FALSE(account().isFBConnected);
        EXPECT_FALSE(account().PlayerPhoto);
        EXPECT_EQ(connected, 0);
    }
}

// With the game's application id set, a login takes only a token issued to that application.
TEST_F(HttpAccount, ALoginTakesOnlyATokenOfTheGamesApplication) {
    struct Case {
        const char* what;
        test::HttpReply app; // the answer to GET /app?fields=id
        const char* logs;    // null: the login succeeds
    };
    // The run is started with application id 1234567. An answer of 1234567 lets the login through,
    // 999 is refused, and a 404 is refused as well: not knowing the application counts as a
    // mismatch, not as permission.
    const Case cases[] = {
        {"this game's", {.body = R"({"id":"1234567"})"}, nullptr},
        {"another application's",
         {.body = R"({"id":"999"})"},
         "Error in Facebook login the access token belongs to application \"999\", not to this game's "
         "\"1234567\" (social.appId)"},
        {"unknown",
         {.status = 404, .reason = "Not Found"},
         "Error in Facebook login the application of the "
         "access token is unknown: HTTP 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph.route("/app?fields=id", c.app);
        prefs.deleteAll();
        log.clear();
        // The first case succeeds and raises the counter to 1, which would fail the zero check of
        // the cases after it.
        connected = 0;
        startHttp(host(), token, "1234567");
        connect();
        // `connect()` returns for either outcome, so the branch decides what must hold: a refused
        // token leaves neither a session, nor a stored connection, nor an announcement.
        if (c.logs) {
            EXPECT_TRUE(logged(c.logs)) << (log.lines().empty() ? "" : log.lines().back());
            EXPECT_FALSE(run->social->isLoggedIn());
            EXPECT_EQ(fbConnect(), 0);
            EXPECT_EQ(connected, 0);
        } else {
            EXPECT_TRUE(run->social->isLoggedIn());
            EXPECT_EQ(fbConnect(), 1);
            EXPECT_EQ(PlayerInfo::player_Name, "Ada");
        }
        EXPECT_FALSE(tokenLeaked());
    }
}

// A PNG whose second chunk claims far more bytes than there are.
std::string pngWithChunkPastItsEnd() {
    std::string png = "\x89PNG\r\n\x1a\n";
    // The lengths are passed explicitly because the pieces contain zero bytes; built from a plain
    // literal, each string would end at its first zero.
    png += std::string("\0\0\0\x0d", 4) + "IHDR" + std::string("\0\0\0\x04\0\0\0\x04\x08\x06\0\0\0", 13) +
           "CRCC";
    // PNG lengths are big-endian, so these four bytes claim 0x00ff0006 = 16,711,686 bytes of data,
    // while only the ten digits follow. A decoder that believed the length would read far past the
    // buffer.
    png += std::string("\0\xff\x00\x06", 4) + "IDAT" + "0123456789";
    return png;
}

TEST_F(HttpAccount, PictureAnswersThatAreNoPictureLeaveTheProfileAsItWas) {
    const std::string good = jpeg("42");
    struct Case {
        const char* what;
        test::HttpReply reply;
        const char* logs;
    };
    // `50u << 20` is 52,428,800 bytes. With the length announced, the client can refuse from the
    // header; without it, the size shows only while the bytes arrive, so the limit must hold
    // during the read too. Expected texts may be just the start of a line, since `logged` also
    // finds a part of one.
    const Case cases[] = {
        {"50 MB answer", {.streamBytes = 50u << 20}, "Profile picture download failed"},
        {"50 MB answer of unknown length",
         {.streamBytes = 50u << 20, .announceLength = false},
         "Profile picture download failed"},
        {"truncated JPEG", {.body = good.substr(0, good.size() / 2)}, "The profile picture is not a picture"},
        {"PNG with a chunk length past its end",
         {.body = pngWithChunkPastItsEnd()},
         "The profile picture is not a picture"},
        {"HTML", {.body = "<html>sorry</html>"}, "The profile picture is not a picture"},
        {"404", {.status = 404, .reason = "Not Found"}, "Profile picture download failed: HTTP 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old state has to be in the store before `startHttp`, because the cached picture is
        // read at start-up.
        prefs.deleteAll();
        // A connected player from before, with a cached picture of someone else and avatar 3.
        prefs.setInt("FB_Connect", 1);
        prefs.setInt("PA", 3);
        // Kept in a named variable because the encoder is given a pointer and a size, which must
        // both refer to the same living string.
        const std::string oldPicture = jpeg("old");
        prefs.setString("FBProfilePic",
                        platform::encodeBase64(
                            {reinterpret_cast<const std::uint8_t*>(oldPicture.data()), oldPicture.size()}));
        graph.route(picturePath, c.reply);
        log.clear();
        connected = 0;
        startHttp(host(), token);
        ASSERT_TRUE(account().PlayerPhoto);
        // Holding the sprite keeps the old pixels at hand for the comparison after the login, even
        // if the account has replaced its own by then.
        platform::SpritePtr shown = account().PlayerPhoto;
        const std::string cached = cachedPicture();
        frames(2); // the cache is read again when the SDK is up

        // Back to unconnected, so that the press below goes through a login and its announcement
        // can be counted.
        account().isFBConnected = false;
        account().CollectConnectBonus();
        // A failed download has to end the routine just as a good one does; otherwise this wait
        // runs out.
        ASSERT_TRUE(until([&] { return pictureDone(); })) << "the picture routine must end";
        frames(2);
        EXPECT_TRUE(logged(c.logs)) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_TRUE(logged("Loading profile pic"));
        EXPECT_EQ(PlayerInfo::player_Name, "Ada") << "the login itself succeeded";
        EXPECT_EQ(PlayerInfo::playerAvatarID, 3);
        EXPECT_EQ(account().PlayerPhoto->width, shown->width);
        // The pixels are compared, not the sprite handles: a fresh sprite decoded from the same
        // cache would be just as right.
        EXPECT_EQ(*account().PlayerPhoto->pixels, *shown->pixels) << "the picture shown before stays";
        EXPECT_EQ(cachedPicture(), cached);
        EXPECT_EQ(connected, 1) << "the connection is announced whatever its picture";
    }
}

TEST_F(HttpAccount, ProfileAnswersThatAreNoProfileChangeNothing) {
    struct Case {
        const char* what;
        test::HttpReply reply;
        const char* logs;
    };
    // The token check still succeeds here, so the login gets as far as the profile query and fails
    // there. An empty first name is treated exactly like a missing one, down to the same log line.
    const Case cases[] = {
        {"not JSON",
         {.body = "<html>rate limited</html>"},
         "Profile query failed: the graph answer is not JSON"},
        {"a JSON list", {.body = "[1,2]"}, "Profile query failed: the graph answer is not a JSON object"},
        {"no first_name",
         {.body = R"({"id":"42","email":"x@y"})"},
         "Profile answer without first_name or id"},
        {"an empty first_name",
         {.body = R"({"id":"42","first_name":""})"},
         "Profile answer without first_name or id"},
        {"a graph error",
         {.body = R"({"error":{"message":"busy"}})"},
         "Profile query failed: graph error: busy"},
        {"50 MB", {.streamBytes = 50u << 20}, "Profile query failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.deleteAll();
        graph.route(profilePath, c.reply);
        log.clear();
        startHttp(host(), token);
        const std::string name = PlayerInfo::player_Name;
        account().CollectConnectBonus();
        // Waits for the case's own message and not for the end of the picture routine, which is
        // never reached without a profile.
        ASSERT_TRUE(until([&] { return logged(c.logs); })) << (log.lines().empty() ? "" : log.lines().back());
        frames(10);
        EXPECT_EQ(PlayerInfo::player_Name, name);
        EXPECT_EQ(PlayerInfo::playerAvatarID, 0);
        EXPECT_EQ(fbConnect(), 0);
        EXPECT_EQ(cachedPicture(), "");
        EXPECT_FALSE(account().isFBConnected);
        EXPECT_EQ(connected, 0);
        // The picture is asked for only after a valid profile. The server's count runs on through
        // all the cases, so 0 after the last one covers the earlier ones too.
        EXPECT_EQ(graph.requests(picturePath), 0);
    }
}

// The social first name becomes the nickname under a typed one's rules: control characters out,
// at most 16 characters (code points); a name with nothing left is no name, and the login then
// changes nothing.
TEST_F(HttpAccount, TheFirstNameKeepsToTheNicknamesRules) {
    // Each é is one code point but two bytes in UTF-8, so ten of them tell a limit on characters
    // from a limit on bytes.
    std::string accents;
    for (int i = 0; i < 10; ++i)
        accents += "\u00e9";
    struct Case {
        const char* what;
        std::string firstName; // as it stands in the JSON answer
        std::string name;      // the nickname after the login; empty: the login changes nothing
    };
    // The mixed case counts Z, o, ë, space, cat, space = 6 code points, then ten é = 16, so the
    // eleventh é is dropped. The result is 30 bytes long: a limit of 16 bytes would cut it inside
    // the accents. The cat arrives as two JSON escapes, a surrogate pair, and still counts as one.
    const Case cases[] = {
        {"a plain name", "Ada", "Ada"},
        {"10,000 characters", std::string(10000, 'x'), std::string(16, 'x')},
        {"control characters", R"(Bo\nb\u0001\t\u007f\r)", "Bob"},
        {"code points, not bytes", R"(Zo\u00eb \ud83d\udc31 )" + accents + R"(\u00e9)",
         "Zo\u00eb \U0001F431 " + accents},
        {"nothing but control characters", R"(\n\u0001\t)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.deleteAll();
        // The name is spliced in as raw JSON text, so its escapes are decoded by the client's
        // parser. A new case has to be escaped already: a bare quote would end the string and test
        // the parser instead.
        graph.route(profilePath, {.body = R"({"id":"42","first_name":")" + c.firstName + R"("})"});
        log.clear();
        connected = 0;
        startHttp(host(), token);
        const std::string guest = PlayerInfo::player_Name;
        account().CollectConnectBonus();
        // With no name left the login stops at the profile, so waiting for the picture would time
        // out; the refusal's log line is awaited instead.
        if (c.name.empty()) {
            ASSERT_TRUE(until([&] { return logged("Profile answer without first_name or id"); }));
            frames(10);
            EXPECT_EQ(PlayerInfo::player_Name, guest);
            EXPECT_EQ(fbConnect(), 0);
            EXPECT_EQ(connected, 0);
            continue;
        }
        ASSERT_TRUE(until([&] { return pictureDone(); }));
        EXPECT_EQ(PlayerInfo::player_Name, c.name);
        EXPECT_EQ(prefs.getString("playerName", ""), c.name);
        EXPECT_EQ(fbConnect(), 1);
    }
}

// Start-up has to survive whatever stands in the store. A bad value fails at one of two steps, the
// Base64 decoding or the picture decoding, and each has its own message.
TEST_F(HttpAccount, ADamagedCacheCountsAsNoPicture) {
    const std::string notJpeg = "GIF89a not a picture at all";
    const std::string good = jpeg("42");
    std::string broken =
        platform::encodeBase64({reinterpret_cast<const std::uint8_t*>(good.data()), good.size()});
    // Only this line break separates the value from a valid cache, which pins the decoder as
    // strict about white space. The encoded picture must be at least 76 characters long, as
    // `insert` throws for a position past the end.
    broken.insert(76, "\n");
    struct Case {
        const char* what;
        std::string stored;
        const char* logs;
    };
    const Case cases[] = {
        {"not Base64", "@@@ this is not base64 @@@", "The cached profile picture is not Base64"},
        {"Base64 with a line break", broken, "The cached profile picture is not Base64"},
        {"Base64 of no picture",
         platform::encodeBase64({reinterpret_cast<const std::uint8_t*>(notJpeg.data()), notJpeg.size()}),
         "The cached profile picture is not a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.deleteAll();
        prefs.setInt("FB_Connect", 1);
        prefs.setString("FBProfilePic", c.stored);
        log.clear();
        // With nothing answering at this address, no download can supply a picture and hide the
        // damaged cache.
        test::RefusingPort dead;
        startHttp("http://127.0.0.1:" + std::to_string(dead.port()), token);
        frames(10);
        EXPECT_TRUE(logged(c.logs));
        EXPECT_FALSE(account().PlayerPhoto);
        EXPECT_FALSE(account().localPlayerTexture);
        EXPECT_EQ(cachedPicture(), c.stored) << "a damaged value is left for what it is, not rewritten";
    }
}

// The profile view may ask for the picture while the interactive login's own profile query is in
// flight; both run to their end (the login's used to be cancelled, and with it the name).
TEST_F(HttpAccount, AProfileQueryDuringTheLoginLeavesTheLoginsQueryAlone) {
    startHttp(host(), token);
    account().FBLogin();
    // The second query may start only once the session exists, yet early enough that the login's
    // own profile query is still under way; this wait finds that moment.
    ASSERT_TRUE(until([&] { return run->social->isLoggedIn(); }));
    account().LoadPicIfFbisLogedIn();
    // One line per picture routine: reaching 2 shows that neither query cancelled the other.
    ASSERT_TRUE(until([&] { return count("Loading profile pic") == 2; }));
    EXPECT_EQ(PlayerInfo::player_Name, "Ada");
    EXPECT_EQ(PlayerInfo::playerAvatarID, 6);
    // Two queries but one login, so the connection is announced once.
    EXPECT_EQ(connected, 1);
    // Both requests really reached the graph; the second was not answered from the first.
    EXPECT_EQ(graph.requests(profilePath), 2);
}

// Over HTTP a share posts to the feed at once; an invitation lists the graph's friends in the
// game's invite dialog and posts the ticked ones. Refusals from the graph publish nothing.
TEST_F(HttpAccount, SharesAndInvitationsGoThroughTheGraph) {
    graph.route("/me/feed", {.body = R"({"id":"42_1"})"});
    graph.route(
        "/me/friends?fields=id,name",
        {.body = R"({"data":[{"id":"7","name":"Bo"},{"id":"8","name":"Cy"},{"id":"9","name":"Di"}]})"});
    graph.route("/me/apprequests", {.body = R"({"request":"r1"})"});
    startHttp(host(), token);
    connect();

    account().CollectShareBonus();
    ASSERT_TRUE(until([&] { return !shares.empty(); }));
    EXPECT_EQ(shares, std::vector<bool>{true});
    EXPECT_NE(graph.lastHead("/me/feed").find("POST /me/feed"), std::string::npos);

    account().InviteAFriendBonus();
    // The rows exist only after the friends list has arrived. Waiting for the last of the three
    // means the first two can be looked up and ticked without a null check.
    ASSERT_TRUE(until([&] { return engine().find("/SocialInvite/Panel/Friends/Friend3") != nullptr; }));
    for (const char* row : {"Friend1", "Friend2", "Friend3"})
        engine()
            .find(std::string("/SocialInvite/Panel/Friends/") + row)
            ->getComponent<platform::Toggle>()
            ->setIsOn(true);
    engine().find("/SocialInvite/Panel/Send")->getComponent<platform::Button>()->press();
    // Three ticked friends travel in one request and count as one invitation, not three.
    ASSERT_TRUE(until([&] { return invited == 1; }));
    EXPECT_EQ(graph.requests("/me/apprequests"), 1);

    // The graph refuses: nothing published, the error logged without the token.
    graph.route(
        "/me/feed",
        {.status = 403, .reason = "Forbidden", .body = R"({"error":{"message":"no publish_actions"}})"});
    account().CollectShareBonus();
    ASSERT_TRUE(until([&] { return logged("Share failed: HTTP 403 Forbidden: no publish_actions"); }));
    // Still the one entry from the successful share: a refused post adds nothing, not even a
    // `false`.
    EXPECT_EQ(shares.size(), 1u);
    EXPECT_FALSE(tokenLeaked());
}

TEST_F(HttpAccount, ARedirectedPictureReachesThePictureHostWithoutTheToken) {
    test::HttpTestServer pictures;
    pictures.route("/cdn/42.jpg", {.body = jpeg("42")});
    // This replaces the picture route of `SetUp`, so the graph answers with a redirect to a second
    // server instead of the picture itself.
    graph.route(picturePath,
                {.status = 302, .reason = "Found", .headers = {"Location: " + pictures.url("/cdn/42.jpg")}});
    startHttp(host(), token);
    connect();
    ASSERT_TRUE(account().PlayerPhoto);
    // The redirect was followed exactly once. This also gives weight to the header check below,
    // which a request that never came would pass just as well.
    EXPECT_EQ(pictures.requests("/cdn/42.jpg"), 1);
    EXPECT_NE(graph.lastHead(picturePath).find("Authorization: Bearer"), std::string::npos);
    EXPECT_EQ(pictures.lastHead("/cdn/42.jpg").find("Authorization"), std::string::npos);
}

TEST_F(HttpAccount, TheOpponentsPictureComesFromTheAddressTheGraphGives) {
    test::HttpTestServer pictures;
    pictures.route("/cdn/7.jpg", {.body = jpeg("7")});
    // With `redirect=false` the graph describes the picture in JSON instead of redirecting, so the
    // client has to take the address from `data.url` and fetch it in a second request.
    graph.route(
        "/7/picture?g&width=256&height=256&redirect=false",
        {.body = R"({"data":{"height":256,"url":")" + pictures.url("/cdn/7.jpg") + R"(","width":256}})"});
    startHttp(host(), token);
    connect();
    platform::SpritePtr received;
    // The callback writes to a local by reference, so the test waits for it in the same scope
    // before looking at the result.
    account().LoadRemoteUserImage("7", [&](platform::SpritePtr sprite) { received = sprite; });
    ASSERT_TRUE(until([&] { return received != nullptr; }));
    EXPECT_EQ(account().RemotePlayerPhoto, received);
    EXPECT_EQ(account().remotePlayerTexture->width, 256);
    EXPECT_TRUE(logged("URL is: " + pictures.url("/cdn/7.jpg")));
    // The picture host is someone else: it never sees the token.
    EXPECT_EQ(pictures.lastHead("/cdn/7.jpg").find("Authorization"), std::string::npos);
    // An empty head contains no "Authorization" either, so the check above means something only if
    // the request really arrived.
    EXPECT_NE(pictures.lastHead("/cdn/7.jpg"), "");
}

} // namespace
