// A WebSocket client nobody here wrote, the npm "ws" package, against nexo-server: the handshake
// completes, junk gets a protocol error and a policy close, and the server goes on serving; a
// fragmented message, pings, the closing handshake and the idle timeout work as RFC 6455 says.
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "tests/e2e/nexo/NexoTestSupport.h"
#include "tests/support/Hex.h"

using namespace nexotest;

namespace {

using zvtest::hexOf;

// Two connections in sequence: the second is opened from the close handler of the first, so "OK"
// can be printed only after the junk was answered with an error and closed with 1008. The raw
// string leaves the JavaScript escapes alone, and 'latin1' makes \xc1 the single byte 0xc1, which
// MessagePack never uses. Each failure goes through fail(), which exits with 1, and the 30 s timer
// keeps a silent server from hanging the test.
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

// Certificate checks are turned off here, so this script shows that the listener speaks TLS and
// says nothing about trust. An unexpected answer also exits with 0, so the caller must look for
// "OK" in the output as well as at the exit status.
const char* tlsScript = R"JS(
const WebSocket = require('ws');
const [url, connectHex] = process.argv.slice(2);
setTimeout(() => { console.log('FAIL timeout'); process.exit(1); }, 30000);
// The certificate is a throwaway self-signed one made by the test.
const ws = new WebSocket(url, { rejectUnauthorized: false });
ws.on('open', () => ws.send(Buffer.from(connectHex, 'hex')));
ws.on('message', (data) => {
  console.log(Buffer.from(data).includes('connected') ? 'OK' : 'FAIL unexpected answer');
  ws.close();
  process.exit(0);
});
ws.on('error', (e) => { console.log('FAIL ' + e.message); process.exit(1); });
)JS";

// The server's idle timeout is 1000 ms here and the client stays six of them, answering about a
// dozen pings and sending nothing else: however late the server's timer fires, a client that
// answers is kept. A client that completed the handshake and then went silent (a bare socket) is
// dropped; a bare
// socket that sends an unmasked frame is told why and closed with 1002.
const char* framingScript = R"JS(
const WebSocket = require('ws');
const net = require('net');
const [url, connectHex, port] = process.argv.slice(2);
function fail(why) { console.log('FAIL ' + why); process.exit(1); }
setTimeout(() => fail('timeout'), 30000);
const connect = Buffer.from(connectHex, 'hex');
const ws = new WebSocket(url);
let pongs = 0, pings = 0, connected = false;
ws.on('open', () => {
  ws.ping('are you there');
  ws.send(connect.subarray(0, 5), { binary: true, fin: false });
  ws.send(connect.subarray(5), { binary: true, fin: true });
});
ws.on('pong', (data) => { if (data.toString() === 'are you there') pongs++; });
ws.on('ping', () => pings++);
ws.on('message', (data) => { if (Buffer.from(data).includes('connected')) connected = true; });
setTimeout(() => ws.close(4000, 'done'), 6000);
ws.on('close', (code) => {
  console.log('framing connected=' + connected + ' pongs=' + pongs + ' pings=' + (pings > 0) + ' close=' + code);
  const s = net.connect(Number(port), '127.0.0.1', () => {
    s.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
            'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
  });
  const opened = Date.now();
  let head = '';
  s.on('data', (d) => { head += d.toString('latin1'); });
  s.on('close', () => {
    const upgraded = head.startsWith('HTTP/1.1 101');
    console.log('silent upgraded=' + upgraded + ' dropped=' + (Date.now() - opened < 5000));
    unmasked();
  });
  s.on('error', () => {});
});
// A client frame without a mask breaks RFC 6455: an error event, then a close with 1002.
function unmasked() {
  const s = net.connect(Number(port), '127.0.0.1', () => {
    s.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
            'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
  });
  let bytes = Buffer.alloc(0), sent = false;
  s.on('data', (d) => {
    bytes = Buffer.concat([bytes, d]);
    if (!sent && bytes.includes('\r\n\r\n')) { sent = true; s.write(Buffer.concat([Buffer.from([0x82, connect.length]), connect])); }
  });
  s.on('close', () => {
    const close = bytes.lastIndexOf(Buffer.from([0x88]));
    const code = close >= 0 ? bytes.readUInt16BE(close + 2) : 0;
    console.log('unmasked error=' + bytes.includes('client frames must be masked') + ' close=' + code);
    process.exit(0);
  });
  s.on('error', () => {});
}
)JS";

// A close from a bare client with each code in turn, over net (ws://) or tls (wss://): the code
// the server answers with is printed. RFC 6455 section 7.4: a code no peer may send is not echoed.
const char* closeCodesScript = R"JS(
const net = require('net');
const tls = require('tls');
const [scheme, port, ...codes] = process.argv.slice(2);
setTimeout(() => { console.log('FAIL timeout'); process.exit(1); }, 30000);
const answers = [];
function one(i) {
  if (i === codes.length) { console.log('answers ' + answers.join(' ')); process.exit(0); }
  const opts = { port: Number(port), host: '127.0.0.1', rejectUnauthorized: false };
  const s = scheme === 'wss' ? tls.connect(opts) : net.connect(opts);
  s.on(scheme === 'wss' ? 'secureConnect' : 'connect', () => {
    s.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
            'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
  });
  let bytes = Buffer.alloc(0), sent = false;
  s.on('data', (d) => {
    bytes = Buffer.concat([bytes, d]);
    const head = bytes.indexOf('\r\n\r\n');
    if (!sent && head >= 0) {
      sent = true;
      bytes = bytes.subarray(head + 4);
      const code = Number(codes[i]);
      // A masked close (mask key 0) with a two-byte code.
      s.write(Buffer.from([0x88, 0x82, 0, 0, 0, 0, code >> 8, code & 255]));
    }
  });
  s.on('close', () => {
    const at = bytes.indexOf(0x88);
    answers.push(codes[i] + '->' + (at >= 0 && bytes[at + 1] >= 2 ? bytes.readUInt16BE(at + 2) : 'none'));
    one(i + 1);
  });
  s.on('error', () => {});
}
one(0);
)JS";

// The transport limits over wss://: a request head past 8 KiB, an upgrade with a body, and a ping
// flood from a client that never reads (5 s of it).
const char* wssLimitsScript = R"JS(
const tls = require('tls');
const [port] = process.argv.slice(2);
setTimeout(() => { console.log('FAIL timeout'); process.exit(1); }, 30000);
const opts = { port: Number(port), host: '127.0.0.1', rejectUnauthorized: false };
const upgrade = 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
                'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n';
function statusOf(request, label, next) {
  const s = tls.connect(opts, () => s.write(request));
  let text = '';
  s.on('data', (d) => { text += d.toString('latin1'); });
  s.on('close', () => { console.log(label + ' ' + text.split('\r\n')[0]); next(); });
  s.on('error', () => {});
}
function flood() {
  const s = tls.connect(opts, () => s.write(upgrade + '\r\n'));
  let head = '', sent = 0, started = 0;
  const ping = Buffer.concat([Buffer.from([0x89, 0x80 | 125, 0, 0, 0, 0]), Buffer.alloc(125, 0x70)]);
  const burst = Buffer.concat(Array(256).fill(ping));
  function pump() {
    while (Date.now() - started < 5000) {
      sent += burst.length;
      if (!s.write(burst)) return s.once('drain', pump);
    }
    console.log('flood sent=' + Math.round(sent / 1048576) + 'MiB');
    process.exit(0);
  }
  s.on('data', (d) => {
    if (started) return;
    head += d.toString('latin1');
    if (head.includes('\r\n\r\n')) { started = Date.now(); s.pause(); pump(); }
  });
  s.on('close', () => { console.log('flood closed sent=' + Math.round(sent / 1048576) + 'MiB'); process.exit(0); });
  s.on('error', () => {});
}
// A client that reads, sending 400 pings at once (the request burst is 200): Beast answers them,
// and the session closes for flood (1008) as the plain transport does.
function pingRate(next) {
  const s = tls.connect(opts, () => s.write(upgrade + '\r\n'));
  let buf = Buffer.alloc(0), upgraded = false, done = false;
  const ping = Buffer.concat([Buffer.from([0x89, 0x84, 0, 0, 0, 0]), Buffer.from('ping')]);
  const finish = (what) => { if (done) return; done = true; console.log('pingrate ' + what); s.destroy(); next(); };
  const timer = setTimeout(() => finish('none'), 5000);
  s.on('data', (d) => {
    buf = Buffer.concat([buf, d]);
    if (!upgraded) {
      const end = buf.indexOf('\r\n\r\n');
      if (end < 0) return;
      upgraded = true;
      buf = buf.subarray(end + 4);
      s.write(Buffer.concat(Array(400).fill(ping)));
    }
    while (buf.length >= 2) {
      let len = buf[1] & 0x7f, at = 2;
      if (len === 126) { if (buf.length < 4) return; len = buf.readUInt16BE(2); at = 4; }
      if (buf.length < at + len) return;
      if ((buf[0] & 0x0f) === 0x8) { clearTimeout(timer); return finish(len >= 2 ? buf.readUInt16BE(at) : 'empty'); }
      buf = buf.subarray(at + len);
    }
  });
  s.on('close', () => { clearTimeout(timer); finish('closed'); });
  s.on('error', () => {});
}
statusOf('GET / HTTP/1.1\r\nHost: x\r\nX-Filler: ' + 'f'.repeat(9000) + '\r\n\r\n', 'bighead', () =>
  statusOf(upgrade + 'Content-Length: 1048576\r\n\r\n', 'upgradebody', () => pingRate(flood)));
)JS";

// Two members; B stops reading its socket while A writes about 10 MB of room properties (more
// than the kernel's socket buffers hold). B falls more than max_outgoing_bytes behind and is
// dropped at once (the idle timeout, long here, plays no part); A goes on (its own notifications
// flow).
const char* stalledScript = R"JS(
const WebSocket = require('ws');
const http = require('http');
const [url, connectHex, createHex, joinHex, writeHex, httpPort] = process.argv.slice(2);
function fail(why) { console.log('FAIL ' + why); process.exit(1); }
setTimeout(() => fail('timeout'), 30000);
const hex = (h) => Buffer.from(h, 'hex');
function member(onMessage) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url);
    ws.on('open', () => ws.send(hex(connectHex)));
    ws.on('message', (d) => { if (Buffer.from(d).includes('connected')) resolve(ws); else onMessage(Buffer.from(d)); });
    ws.on('error', () => {});
  });
}
(async () => {
  let aJoined, bJoined, aNotified = 0;
  const a = await member((d) => { if (d.includes('joined')) aJoined(); if (d.includes('roomProps')) aNotified++; });
  await new Promise((r) => { aJoined = r; a.send(hex(createHex)); });
  const b = await member((d) => { if (d.includes('joined')) bJoined(); });
  await new Promise((r) => { bJoined = r; b.send(hex(joinHex)); });
  b._socket.pause();
  let bClosed = false;
  b.on('close', () => { bClosed = true; });
  // In steps of ten, so that A reads its own notifications in between and never falls behind.
  for (let i = 0; i < 150; ++i) {
    for (let k = 0; k < 10; ++k) a.send(hex(writeHex));
    await new Promise((r) => setTimeout(r, 2));
  }
  // While B still reads nothing, the server must already have let it go.
  await new Promise((r) => setTimeout(r, 1000));
  const metrics = await new Promise((r) => http.get('http://127.0.0.1:' + httpPort + '/metrics', (res) => {
    let body = ''; res.on('data', (d) => body += d); res.on('end', () => r(body));
  }));
  const open = (metrics.match(/^nexo_connections (\d+)/m) || [])[1];
  b._socket.resume();
  setTimeout(() => {
    console.log('stalled openWhileStalled=' + open + ' dropped=' + bClosed + ' writerOpen=' +
                (a.readyState === WebSocket.OPEN) + ' writerNotified=' + (aNotified > 0));
    process.exit(0);
  }, 1000);
})();
)JS";

// Blocks until the shell command ends. The result is what std::system gives, on POSIX a wait
// status and not the exit code itself: a command that exits with 1 yields 256. Compare it with 0
// and with nothing else.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// Installs ws into a scratch folder of the build tree once; empty when it cannot.
std::filesystem::path scratchWithWs(std::string& problem) {
    // May be null when the variable is not set; the folder then goes under gtest's temporary
    // directory.
    const char* buildDir = std::getenv("ZV_BUILD_DIR");
    const std::filesystem::path scratch =
        std::filesystem::path(buildDir ? buildDir : ::testing::TempDir()) / "nexo-ws-interop";
    // The folder must exist before the command below, which changes into it and creates its lock
    // file and npm.log there. A folder left by an earlier run is no error, and its installed
    // package is used again.
    std::filesystem::create_directories(scratch);
    // ctest runs the cases of this file in parallel: one install at a time, under a lock.
    const int rc =
        run("cd '" + scratch.string() + "' && flock .install.lock sh -c '[ -d node_modules/ws ] || " +
            "npm install --no-audit --no-fund --no-save --silent ws@8 > npm.log 2>&1'");
    // Failure is told through `problem` alone: the path is returned either way, so callers check
    // `problem` before they use the folder. The status is 0 both when the package was already
    // there and when the install worked. The check for node_modules/ws runs inside the lock, so a
    // case that waited for another's install finds the folder and skips its own.
    if (rc != 0)
        problem = "npm install ws failed; see " + (scratch / "npm.log").string();
    return scratch;
}

// A file that cannot be opened gives an empty string, not an error. A script that left no output
// therefore shows up as a failed search in the test that called it.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both are needed: npm to install the package and node to run the scripts. The shell's `command
// -v` exits with 0 when it finds the name, and its output is thrown away.
bool haveNode() {
    return run("command -v npm >/dev/null 2>&1") == 0 && run("command -v node >/dev/null 2>&1") == 0;
}

std::string connectHex() {
    std::string connect;
    nexo::encodeRequest(nexo::ConnectRequest{"0.1.5", "node", "node", nexo::AuthType::Guest, {}}, connect);
    return hexOf(connect);
}

// `rc` is the status from run(), so 0 is the one value to test for; `out` holds what the script
// wrote to stdout and stderr together.
struct NodeRun {
    int rc;
    std::string out;
};

// Writes `text` as `name`.js into the scratch folder and runs it there with `args`.
NodeRun runNode(const std::filesystem::path& scratch, const std::string& name, const char* text,
                const std::string& args) {
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before node opens it. Cases running in parallel share the folder, so each call
    // needs a `name` of its own, or one case would overwrite another's script and output.
    std::ofstream(scratch / (name + ".js")) << text;
    const auto out = scratch / (name + ".out");
    // Node starts inside the scratch folder and the script lies there too, so require('ws') finds
    // the node_modules next to it. `args` goes to the shell unquoted and is split at spaces: each
    // value must be a single word without shell characters, as urls, ports and hex are.
    const int rc = run("cd '" + scratch.string() + "' && node " + name + ".js " + args + " > '" +
                       out.string() + "' 2>&1");
    // Read after run() has returned, when node has ended and the output is complete.
    return {rc, readFile(out)};
}

} // namespace

// A macro and not a function because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper and the test would carry on. The caller supplies the semicolon.
#define SKIP_WITHOUT_NODE()                                                                                  \
    if (!haveNode())                                                                                         \
    GTEST_SKIP() << "npm or node is not installed: the ws interop test needs both"

// The exit status covers the checks made inside the script; the two searches make sure it got as
// far as printing its results.
TEST(WsInterop, NpmWsClientHandshakeJunkAndRecovery) {
    SKIP_WITHOUT_NODE();
    std::string problem;
    const auto scratch = scratchWithWs(problem);
    ASSERT_TRUE(problem.empty()) << problem;
    ServerProcess server;
    ASSERT_TRUE(server.ok());
    const auto [rc, text] = runNode(scratch, "interop", script, server.url() + " " + connectHex());
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("OK"), std::string::npos) << text;
    // The script prints the close code and then the reason sent with it, so this also pins the
    // reason text "badFrame", which the script itself does not check.
    EXPECT_NE(text.find("junk closed 1008 badFrame"), std::string::npos) << text;
    // And the server still serves our own client.
    TestClient c(server.url(), "after");
    // A new connection from the C++ client, made after both script connections, shows that the
    // junk did not harm the server for those who come later.
    EXPECT_TRUE(c.connectNow());
}

// The same service over wss:// with a certificate and key from the settings file.
TEST(WsInterop, TlsListenerServesWss) {
    SKIP_WITHOUT_NODE();
    // Asked before the install and the server start, so a machine without openssl skips the case
    // without doing that work.
    if (run("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl is not installed: no certificate to test with";
    std::string problem;
    const auto scratch = scratchWithWs(problem);
    ASSERT_TRUE(problem.empty()) << problem;
    // The folder is shared with cases that may run at the same moment, so each TLS case in it uses
    // its own file names. With equal names one case could replace the key while another's server
    // is loading the certificate that belongs to the old one.
    const auto cert = (scratch / "cert.pem").string(), key = (scratch / "key.pem").string();
    // -nodes leaves the key without a passphrase, since nobody is there to type one. The files
    // have to exist before the server starts with settings that name them, hence an ASSERT.
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                  "' -out '" + cert + "' > /dev/null 2>&1"),
              0);
    ServerProcess server("[tls]\ncertificate = \"" + cert + "\"\nprivate_key = \"" + key + "\"\n");
    ASSERT_TRUE(server.ok()) << server.log();
    const std::string url = "wss://127.0.0.1:" + std::to_string(server.port()) + "/";
    const auto [rc, text] = runNode(scratch, "tls", tlsScript, url + " " + connectHex());
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("OK"), std::string::npos) << text;
    EXPECT_NE(server.log().find("listening on wss://"), std::string::npos);
}

// The script runs three connections one after the other: a ws client for 6 s, a bare socket that
// stays silent after its upgrade, and a bare socket that sends an unmasked frame. Each starts when
// the one before it has closed, so the waits add up and must stay below the script's 30 s timer.
TEST(WsInterop, FramingPingsClosingHandshakeAndIdleTimeout) {
    SKIP_WITHOUT_NODE();
    std::string problem;
    const auto scratch = scratchWithWs(problem);
    ASSERT_TRUE(problem.empty()) << problem;
    // A short timeout makes both sides visible in one run: six timeouts pass while the first
    // client stays, and the silent one has 5 s to be dropped.
    ServerProcess server("[limits]\nidle_timeout_ms = 1000\n");
    ASSERT_TRUE(server.ok()) << server.log();
    // The port is passed next to the url because the bare sockets connect with host and port, not
    // with a url.
    const auto [rc, text] = runNode(scratch, "framing", framingScript,
                                    server.url() + " " + connectHex() + " " + std::to_string(server.port()));
    EXPECT_EQ(rc, 0) << text;
    // connected=true needs the server to join the two fragments, the first 5 bytes of the connect
    // request and the rest. pongs=1 counts only pongs that carry the payload of the client's own
    // ping, pings=true says the server pinged at least once, and 4000 is the client's close code
    // coming back.
    EXPECT_NE(text.find("framing connected=true pongs=1 pings=true close=4000"), std::string::npos) << text;
    // dropped=true means that less than 5000 ms passed between opening the socket and its close,
    // for a timeout of 1000 ms.
    EXPECT_NE(text.find("silent upgraded=true dropped=true"), std::string::npos) << text;
    // The error text has to arrive before the close. The script takes the code from the two bytes
    // that follow the last 0x88 and its length byte.
    EXPECT_NE(text.find("unmasked error=true close=1002"), std::string::npos) << text;
}

// Our own client over wss://: the server's certificate is verified against the authorities it is
// given and must name the host; a service it cannot verify is refused before anything is sent.
TEST(WsInterop, ClientSpeaksWssAndVerifiesTheServer) {
    // Node is not asked for: this case uses the C++ client and needs openssl alone.
    if (run("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl is not installed: no certificate to test with";
    // The process id keeps runs at the same time apart, so this folder needs no lock and can be
    // removed at the end.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("nexo-wss-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // The certificate names the address as an IP entry. That is what the host in the "trusted" url
    // is matched against, while "localhost" appears nowhere in it.
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                  "subjectAltName=IP:127.0.0.1 "
                  "-keyout '" +
                  key + "' -out '" + cert + "' > /dev/null 2>&1"),
              0);
    ServerProcess server("[tls]\ncertificate = \"" + cert + "\"\nprivate_key = \"" + key + "\"\n");
    ASSERT_TRUE(server.ok()) << server.log();
    const std::string port = std::to_string(server.port());
    // One server and one certificate serve all the rows; what changes is the host in the url and
    // the authority file. The certificate is self-signed, so it is its own authority, and giving
    // it as caFile is what makes it trusted. "another name" keeps that file and changes only the
    // host, which separates a name mismatch from an unknown authority.
    const struct {
        const char* name;
        std::string url, caFile;
        const char* refusal; // empty: connects
    } cases[] = {
        {"trusted", "wss://127.0.0.1:" + port + "/", cert, ""},
        {"unknown authority", "wss://127.0.0.1:" + port + "/", "", "TLS handshake failed"},
        {"another name", "wss://localhost:" + port + "/", cert, "TLS handshake failed"},
        {"no such authority file", "wss://127.0.0.1:" + port + "/", (dir / "none.pem").string(),
         "cannot load the certificate authorities"},
    };
    for (const auto& c : cases) {
        nexo::ClientSettings settings{c.url};
        settings.caFile = c.caFile;
        TestClient client(settings, "tls");
        const bool connected = client.connectNow();
        // The first character decides: it is 0 for an empty refusal, so a connection is expected;
        // for "TLS handshake failed" it is 'T', so connecting would be the failure.
        EXPECT_EQ(connected, *c.refusal == 0) << c.name;
        if (*c.refusal) {
            // ASSERT and not EXPECT, because the next line reads through this pointer.
            ASSERT_NE(client.last("disconnected"), nullptr) << c.name;
            EXPECT_NE(client.last("disconnected")->text.find(c.refusal), std::string::npos)
                << c.name << ": " << client.last("disconnected")->text;
            // A refused client has no connection, so the room steps below do not apply to it.
            continue;
        }
        // The whole protocol runs over it: a room, a write, its notification.
        ASSERT_TRUE(joinOrCreate(client, 100, duelOptions(100))) << c.name;
        ASSERT_TRUE(client.client.setRoomProperties({{"over", "tls"}}));
        // The write is confirmed by its notification: the client is pumped until exactly one
        // "room" event has been counted.
        EXPECT_TRUE(client.pumpUntil([&] { return client.count("room") == 1; })) << c.name;
    }
    // An ASSERT that fails above returns from the test first, and the folder then stays behind.
    std::filesystem::remove_all(dir);
}

TEST(WsInterop, AReaderThatStopsReadingIsDroppedAndTheWriterGoesOn) {
    SKIP_WITHOUT_NODE();
    std::string problem;
    const auto scratch = scratchWithWs(problem);
    ASSERT_TRUE(problem.empty()) << problem;
    ServerProcess server(
        "log_connections = true\n[limits]\nmax_outgoing_bytes = 262144\nidle_timeout_ms = 30000\n"
        "requests_per_second = 100000.0\nrequest_burst = 100000.0\n");
    ASSERT_TRUE(server.ok()) << server.log();
    const auto hexOf = [](const nexo::Request& r) {
        std::string bytes;
        nexo::encodeRequest(r, bytes);
        return zvtest::hexOf(bytes);
    };
    nexo::CreateRoomRequest create;
    create.requestId = 1;
    create.options = duelOptions(100, 0); // no time-to-live: the dropped member leaves the room at once
    nexo::SetRoomPropertiesRequest write;
    for (char k = '0'; k < '7'; ++k) // 7 KB a write, under the 8 KiB table and the 16 KiB frame limits
        write.properties.push_back({std::string(1, k), std::string(1000, 'x')});
    const auto [rc, text] = runNode(scratch, "stalled", stalledScript,
                                    server.url() + " " + connectHex() + " " + hexOf(create) + " " +
                                        hexOf(nexo::JoinRandomRequest{2, {{"WinCoins", 100}}, 2}) + " " +
                                        hexOf(write) + " " + std::to_string(server.httpPort()));
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("stalled openWhileStalled=1 dropped=true writerOpen=true writerNotified=true"),
              std::string::npos)
        << text << server.log();
}

// Runs the same codes against the plain and the TLS listener, which differ in their answer to one
// of them.
TEST(WsInterop, InvalidCloseCodesAreAnsweredWithAProtocolError) {
    SKIP_WITHOUT_NODE();
    std::string problem;
    const auto scratch = scratchWithWs(problem);
    ASSERT_TRUE(problem.empty()) << problem;
    // The script sends each code on a new connection, in this order, as two bytes with the high
    // one first: 4000 goes out as 0x0f 0xa0. The expected text depends on this order.
    const std::string codes = "0 999 1006 1015 5000 1000 4000";
    // 1000 and 4000 may be sent by a peer and come back unchanged. 0 and 999 lie below the valid
    // range and 5000 above it, while 1006 and 1015 are reserved for local use and must not appear
    // in a frame, so these five get 1002.
    const std::string expected =
        "answers 0->1002 999->1002 1006->1002 1015->1002 5000->1002 1000->1000 4000->4000";
    {
        // The block ends this server before the TLS one is started, and keeps its names apart from
        // those used again below.
        ServerProcess server;
        ASSERT_TRUE(server.ok()) << server.log();
        const auto [rc, text] = runNode(scratch, "closecodes", closeCodesScript,
                                        "ws " + std::to_string(server.port()) + " " + codes);
        EXPECT_EQ(rc, 0) << text;
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
    // Placed after the plain half, so that half is checked on machines without openssl too.
    if (run("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl is not installed: no certificate for the wss:// half";
    const auto cert = (scratch / "close-cert.pem").string(), key = (scratch / "close-key.pem").string();
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                  "' -out '" + cert + "' > /dev/null 2>&1"),
              0);
    ServerProcess server("[tls]\ncertificate = \"" + cert + "\"\nprivate_key = \"" + key + "\"\n");
    ASSERT_TRUE(server.ok()) << server.log();
    // Over wss:// Beast answers the codes below 5000 itself; from 5000 on the server drops the
    // connection rather than echo the code.
    const auto [rc, text] = runNode(scratch, "closecodes-tls", closeCodesScript,
                                    "wss " + std::to_string(server.port()) + " " + codes);
    EXPECT_EQ(rc, 0) << text;
    // Differs from the plain result in one place, 5000->none: the script prints "none" when the
    // connection ends without a close frame that carries a code.
    EXPECT_NE(text.find("answers 0->1002 999->1002 1006->1002 1015->1002 5000->none 1000->1000 4000->4000"),
              std::string::npos)
        << text;
}

TEST(WsInterop, WssRefusesOversizedHeadsAndBodiesAndStaysBoundedUnderAPingFlood) {
    SKIP_WITHOUT_NODE();
    if (run("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl is not installed: no certificate to test with";
    std::string problem;
    const auto scratch = scratchWithWs(problem);
    ASSERT_TRUE(problem.empty()) << problem;
    const auto cert = (scratch / "limits-cert.pem").string(), key = (scratch / "limits-key.pem").string();
    ASSERT_EQ(run("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                  "' -out '" + cert + "' > /dev/null 2>&1"),
              0);
    ServerProcess server("[tls]\ncertificate = \"" + cert + "\"\nprivate_key = \"" + key + "\"\n");
    ASSERT_TRUE(server.ok()) << server.log();
    const long before = residentKiB(server.pid());
    std::atomic<bool> done{false};
    NodeRun result;
    std::thread node([&] {
        result = runNode(scratch, "wsslimits", wssLimitsScript, std::to_string(server.port()));
        done = true;
    });
    long peak = before;
    while (!done) {
        peak = std::max(peak, residentKiB(server.pid()));
        std::this_thread::sleep_for(50ms);
    }
    node.join();
    EXPECT_EQ(result.rc, 0) << result.out;
    EXPECT_NE(result.out.find("bighead HTTP/1.1 431"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("upgradebody HTTP/1.1 400"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("pingrate 1008"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("flood "), std::string::npos) << result.out;
    if (!sanitizedBuild) {
        EXPECT_LT(peak - before, 96 * 1024) << result.out;
    }
}
