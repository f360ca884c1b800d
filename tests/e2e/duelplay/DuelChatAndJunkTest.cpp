// Quick chat between two real games over a real room service, and a peer of the test's own (the
// npm "ws" package speaking the room protocol) that takes the second seat of a duel and writes
// junk: keys of the wrong type, a "CardId" out of range, a 16 KiB chat index, a score that jumps.
// The game logs each and plays on, and the honest player is paid what it won.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "nexo/protocol/Codec.h"
#include "tests/e2e/duel/TwoGames.h"

namespace {

using namespace duele2e;

const std::string chat = "/Canvas/GameUi/QuickChat";

class DuelQuickChat : public TwoGames {
  public:
    static std::string bubbleText(test::DriverProcess& p, const std::string& bubble) {
        json v = p.send(textAt(chat + "/" + bubble + "/Text")).value("value", json());
        return v.is_string() ? v.get<std::string>() : v.dump();
    }
};

// ---- the junk peer ------------------------------------------------------------------------------
// Connects, joins the first stake's room as its second member, waits for the first deal, then
// sends the frames it was given a third of a second apart and stays in the room, answering pings.
const char* junkPeer = R"JS(
const WebSocket = require('ws');
const [url, connectHex, joinHex, ...junkHex] = process.argv.slice(2);
const junk = junkHex.map((h) => Buffer.from(h, 'hex'));
const ws = new WebSocket(url);
let stage = 'connecting';
const printable = (b) => b.toString('latin1').replace(/[^ -~]/g, '.');
ws.on('open', () => ws.send(Buffer.from(connectHex, 'hex')));
ws.on('message', (data) => {
  const b = Buffer.from(data);
  if (b.includes('error')) console.log('answer ' + printable(b));
  if (stage === 'connecting' && b.includes('connected')) {
    stage = 'joining';
    ws.send(Buffer.from(joinHex, 'hex'));
  } else if (stage === 'joining' && b.includes('joined')) {
    stage = 'waiting';
    console.log('joined');
  } else if (stage === 'waiting' && b.includes('CardId')) {
    stage = 'writing';
    junk.forEach((frame, i) => setTimeout(() => {
      ws.send(frame);
      console.log('junk ' + (i + 1) + ' of ' + junk.length);
    }, 300 * (i + 1)));
  }
});
ws.on('close', (code) => { console.log('closed ' + code); process.exit(0); });
ws.on('error', (e) => { console.log('FAIL ' + e.message); process.exit(1); });
)JS";

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
        out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}
std::string encoded(const nexo::Request& request) {
    std::string out;
    nexo::encodeRequest(request, out);
    return hex(out);
}
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
int run(const std::string& command) {
    return std::system(command.c_str());
}

// The game's own defences against a junk peer, with no room rules in front of them (rules refuse
// most of this junk before it reaches the game; tests/unit/nexo/DuelRulesTest.cpp has that side).
class DuelJunkPeer : public TwoGames {
  public:
    std::string serverConfig() const override { return ""; }
    std::string scratch, output;
    pid_t node = -1;

    // Installs ws once into the build tree's scratch folder the ws interop test uses.
    std::string installWs() {
        const char* buildDir = std::getenv("ZV_BUILD_DIR");
        scratch = std::string(buildDir ? buildDir : ::testing::TempDir().c_str()) + "/nexo-ws-interop";
        std::filesystem::create_directories(scratch);
        if (run("cd '" + scratch + "' && flock .install.lock sh -c '[ -d node_modules/ws ] || " +
                "npm install --no-audit --no-fund --no-save --silent ws@8 > npm.log 2>&1'") != 0)
            return "npm install ws failed; see " + scratch + "/npm.log";
        std::ofstream(scratch + "/duel-junk-peer.js") << junkPeer;
        return "";
    }
    void startPeer(const std::vector<std::string>& frames) {
        output = dir + "/junk-peer.out";
        node = ::fork();
        if (node == 0) {
            if (::chdir(scratch.c_str()) != 0)
                ::_exit(126);
            int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<std::string> args = {"node", "duel-junk-peer.js", server->url()};
            args.insert(args.end(), frames.begin(), frames.end());
            std::vector<char*> argv;
            for (auto& s : args)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            ::execvp("node", argv.data());
            ::_exit(127);
        }
    }
    void TearDown() override {
        if (node > 0) {
            ::kill(node, SIGTERM);
            ::waitpid(node, nullptr, 0);
        }
        TwoGames::TearDown();
    }
};

} // namespace

TEST_F(DuelQuickChat, ALineShowsOnBothSidesForThreeSecondsAndAnEmoteReplacesIt) {
    bothIntoADuel(3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(both(untilActive(buzzer, true, 10)).a["ok"]);
    ASSERT_TRUE(a->send(clickAt("/Canvas/GameUi/Controls/ChatButton"))["ok"]);
    ASSERT_TRUE(shown(*a, chat + "/ChatPanel"));
    std::string line = a->send(textAt(chat + "/ChatPanel/Lines/Line3/Text"))["value"];
    ASSERT_FALSE(line.empty());
    ASSERT_TRUE(a->send(clickAt(chat + "/ChatPanel/Lines/Line3"))["ok"]);
    EXPECT_FALSE(shown(*a, chat + "/ChatPanel"));
    auto seen = both(advance(0.1), untilActive(chat + "/RemoteChatBubble", true, 2));
    ASSERT_TRUE(seen.b["ok"]) << seen.b.dump();
    EXPECT_TRUE(shown(*a, chat + "/LocalChatBubble"));
    EXPECT_EQ(bubbleText(*a, "LocalChatBubble"), line);
    EXPECT_EQ(bubbleText(*b, "RemoteChatBubble"), line);
    // 3 s on show, on both sides (B's bubble began a round trip later).
    both(advance(2.4));
    EXPECT_TRUE(shown(*a, chat + "/LocalChatBubble"));
    EXPECT_TRUE(shown(*b, chat + "/RemoteChatBubble"));
    both(advance(1.0));
    EXPECT_FALSE(shown(*a, chat + "/LocalChatBubble"));
    EXPECT_FALSE(shown(*b, chat + "/RemoteChatBubble"));

    // A line, then an emote at once: the emote takes the line's place on both sides.
    a->send(clickAt("/Canvas/GameUi/Controls/ChatButton"));
    a->send(clickAt(chat + "/ChatPanel/Lines/Line1"));
    ASSERT_TRUE(both(advance(0.3), untilActive(chat + "/RemoteChatBubble", true, 2)).b["ok"]);
    a->send(clickAt("/Canvas/GameUi/Controls/ChatButton"));
    ASSERT_TRUE(a->send(clickAt(chat + "/ChatPanel/Emotes/Emote5"))["ok"]);
    auto emote = both(advance(0.3), untilActive(chat + "/RemoteEmoteBubble", true, 2));
    ASSERT_TRUE(emote.b["ok"]) << emote.b.dump();
    both(advance(0.1));
    EXPECT_FALSE(shown(*a, chat + "/LocalChatBubble"));
    EXPECT_TRUE(shown(*a, chat + "/LocalEmoteBubble"));
    EXPECT_FALSE(shown(*b, chat + "/RemoteChatBubble"));
    EXPECT_TRUE(shown(*b, chat + "/RemoteEmoteBubble"));
    json sentFace = field(*a, {{"path", chat + "/LocalEmoteBubble/Emote"}, {"component", "Image"}}, "sprite");
    json seenFace =
        field(*b, {{"path", chat + "/RemoteEmoteBubble/Emote"}, {"component", "Image"}}, "sprite");
    EXPECT_FALSE(sentFace.is_null());
    EXPECT_EQ(sentFace, seenFace);
}

TEST_F(DuelJunkPeer, JunkFromThePeerIsLoggedThePlayerPlaysOnAndIsPaidRight) {
    if (run("command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "npm or node is not installed: the junk peer needs both";
    std::string problem = installWs();
    ASSERT_TRUE(problem.empty()) << problem;
    b.reset(); // the peer takes B's seat

    ASSERT_TRUE(a->send(untilScene("MenuScene", 15))["ok"]);
    a->send(clickAt("/Canvas/Home/Duel"));
    ASSERT_TRUE(a->send(untilActive("/Canvas/GamePanel/MatchSelection", true, 15))["ok"]);
    a->send(stake(0));
    shortenTheStart(2);
    ASSERT_FALSE(HasFatalFailure());
    a->send(advance(1.0)); // A's room exists: A is actor 1 and the peer will be actor 2

    const std::int32_t peer = 2;
    auto player = [&](nexo::PropertyList props) {
        return encoded(nexo::SetPlayerPropertiesRequest{peer, props});
    };
    auto roomWrite = [&](nexo::PropertyList props) {
        return encoded(nexo::SetRoomPropertiesRequest{props, {}, 0});
    };
    startPeer({
        // The game's application id and region (their defaults): only then does the peer meet it.
        encoded(nexo::ConnectRequest{"0.1.5", "Junk", "", nexo::AuthType::Guest, {}, "zarvello-duel", "eu"}),
        encoded(nexo::JoinRandomRequest{1, {{"WinCoins", fee}}, 2}),
        player({{"XP", std::string("lots")}, {"ImageId", std::string("x")}, {"score", std::string("9")}}),
        roomWrite({{"CardId", std::string("7")}}),
        roomWrite({{"CardId", 999}, {"CardNo", 50}}),
        player({{"chatMessage", 1}, {"chatId", 16 * 1024}}),
        player({{"chatMessage", 1}, {"chatId", std::string("x")}}),
        player({{"score", 40}}),
        roomWrite({{"ClaimedCard", 77}, {"ClaimedBy", peer}}),
    });

    auto in = a->send(untilScene("MultiPlayerGamePlay", 20));
    ASSERT_TRUE(in["ok"]) << in.dump() << readFile(output);
    EXPECT_EQ(field(*a, controller, "remotePlayerScript"), peer);
    ASSERT_TRUE(a->send(untilActive(buzzer, true, 10))["ok"]);
    json card = field(*a, board, "currentCard");
    a->send(advance(3.5)); // the peer writes its junk meanwhile
    std::string peerSaid = readFile(output);
    ASSERT_NE(peerSaid.find("junk 7 of 7"), std::string::npos) << peerSaid;
    std::string log;
    const json lines = a->send({{"cmd", "log"}})["lines"];
    for (const auto& line : lines)
        log += line.get<std::string>() + "\n";
    for (const char* logged : {"wrote \"XP\" as string", "names no card", "out of range",
                               "wrote \"chatId\" as string", "its claims count", "stale"})
        EXPECT_NE(log.find(logged), std::string::npos) << logged << "\n" << log;
    // The card on show is still A's to win, and the peer won nothing.
    EXPECT_EQ(field(*a, board, "currentCard"), card);
    EXPECT_TRUE(shown(*a, buzzer));
    EXPECT_EQ(field(*a, controller, "remoteClaims"), 0);
    EXPECT_FALSE(shown(*a, chat + "/RemoteChatBubble"));

    // A wins both cards; the peer's score of 40 counts for nothing.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(a->send(untilActive(buzzer, true, 10))["ok"]) << i;
        solveAndBuzz(*a);
        a->send(advance(0.5));
    }
    auto panel = a->send(untilField(controller, "rematchPanelActive", true, 10));
    ASSERT_TRUE(panel["ok"]) << panel.dump();
    EXPECT_EQ(field(*a, controller, "localPlayerScore"), 2);
    EXPECT_EQ(field(*a, controller, "remotePlayerScore"), 0);
    EXPECT_EQ(coins(*a), 1000 - fee + 2 * fee);
    EXPECT_EQ(a->send({{"cmd", "prefs"}})["prefs"].value("coins", -1), 1000 - fee + 2 * fee);
    // Nothing crashed: the server and the peer's connection are still there.
    EXPECT_FALSE(server->exited());
    EXPECT_EQ(readFile(output).find("closed"), std::string::npos) << readFile(output);
}
