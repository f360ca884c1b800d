// A WebSocket client nobody here wrote, the npm "ws" package, against nexo-server: the handshake
// completes, junk gets a protocol error and a policy close, and the server goes on serving.
#include <cstdlib>
#include <filesystem>

#include "tests/e2e/nexo/NexoTestSupport.h"

using namespace nexotest;

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
        out += std::string{digits[c >> 4], digits[c & 15]};
    return out;
}

const char* script = R"JS(
const WebSocket = require('ws');
const [url, connectHex] = process.argv.slice(2);
function fail(why) { console.log('FAIL ' + why); process.exit(1); }
setTimeout(() => fail('timeout'), 30000);
const junk = new WebSocket(url);
let gotError = false;
junk.on('open', () => junk.send(Buffer.from('\xc1 this is not MessagePack', 'latin1')));
junk.on('message', (data) => { if (Buffer.from(data).includes('badFrame')) gotError = true; });
junk.on('close', (code, reason) => {
  if (code !== 1008) fail('close code ' + code);
  if (!gotError) fail('no protocol error before the close');
  console.log('junk closed ' + code + ' ' + reason.toString());
  const good = new WebSocket(url);
  good.on('open', () => good.send(Buffer.from(connectHex, 'hex')));
  good.on('message', (data) => {
    if (!Buffer.from(data).includes('connected')) fail('unexpected answer');
    console.log('OK');
    good.close();
    process.exit(0);
  });
  good.on('error', (e) => fail('second connection: ' + e.message));
});
junk.on('error', (e) => fail('first connection: ' + e.message));
)JS";

int run(const std::string& command) { return std::system(command.c_str()); }

} // namespace

TEST(WsInterop, NpmWsClientHandshakeJunkAndRecovery) {
    if (run("command -v npm >/dev/null 2>&1") != 0 || run("command -v node >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "npm or node is not installed: the ws interop test needs both";
    const char* buildDir = std::getenv("ZV_BUILD_DIR");
    const std::filesystem::path scratch = std::filesystem::path(buildDir ? buildDir : ::testing::TempDir()) / "nexo-ws-interop";
    std::filesystem::create_directories(scratch);
    if (!std::filesystem::exists(scratch / "node_modules" / "ws")) {
        const int rc = run("cd '" + scratch.string() +
                           "' && npm install --no-audit --no-fund --no-save --silent ws@8 > npm.log 2>&1");
        ASSERT_EQ(rc, 0) << "npm install ws failed; see " << (scratch / "npm.log").string();
    }
    std::ofstream(scratch / "interop.js") << script;
    ServerProcess server;
    ASSERT_TRUE(server.ok());
    std::string connect;
    nexo::encodeRequest(nexo::ConnectRequest{"0.1.5", "node", "node", nexo::AuthType::Guest, {}}, connect);
    const std::string out = (scratch / "interop.out").string();
    const int rc = run("cd '" + scratch.string() + "' && node interop.js " + server.url() + " " + hex(connect) + " > '" +
                       out + "' 2>&1");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(rc, 0) << text.str();
    EXPECT_NE(text.str().find("OK"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("junk closed 1008 badFrame"), std::string::npos) << text.str();
    // And the server still serves our own client.
    TestClient c(server.url(), "after");
    EXPECT_TRUE(c.connectNow());
}
