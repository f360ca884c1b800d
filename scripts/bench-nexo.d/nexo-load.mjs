// The colyseus peer's load generator, speaking nexo's protocol: the same worker processes, the
// same pairing, timing and output as colyseus-load.mjs, so that both servers are measured with
// the very same client behaviour (on loopback the sender pays for waking the receiver, so the
// client's shape shows in the server's CPU). Needs the npm "ws" package (installed beside it).
//   node nexo-load.mjs ws://127.0.0.1:PORT/ ROOMS RATE SECONDS [WORKERS]
import { performance } from "node:perf_hooks";
import { fileURLToPath } from "node:url";
import { coordinate, schedule } from "./load-common.mjs";

const [url, roomsArg, rateArg, secondsArg, workersArg, role, firstArg, countArg] = process.argv.slice(2);
const rooms = Number(roomsArg), rate = Number(rateArg), seconds = Number(secondsArg);
const workers = Number(workersArg || 8);

// ---- the little MessagePack this needs (docs/nexo-protocol.md) ----
function encode(value, out) {
  if (typeof value === "string") {
    const b = Buffer.from(value, "utf8");
    if (b.length < 32) out.push(Buffer.from([0xa0 | b.length]));
    else out.push(Buffer.from([0xd9, b.length]));
    out.push(b);
  } else if (typeof value === "boolean") {
    out.push(Buffer.from([value ? 0xc3 : 0xc2]));
  } else if (typeof value === "number") {
    if (!Number.isInteger(value)) throw new Error("integers only here");
    if (value >= 0 && value < 128) out.push(Buffer.from([value]));
    else { const b = Buffer.alloc(5); b[0] = 0xd2; b.writeInt32BE(value, 1); out.push(b); }
  } else if (Array.isArray(value)) {
    out.push(Buffer.from([0x90 | value.length]));
    for (const v of value) encode(v, out);
  } else {
    const keys = Object.keys(value);
    out.push(Buffer.from([0x80 | keys.length]));
    for (const k of keys) { encode(k, out); encode(value[k], out); }
  }
}
const message = (m) => { const out = []; encode(m, out); return Buffer.concat(out); };

function decodeAll(buf) {
  let i = 0;
  const read = () => {
    const b = buf[i++];
    if (b < 0x80) return b;
    if (b >= 0xe0) return b - 256;
    if ((b & 0xf0) === 0x80) return map(b & 0x0f);
    if ((b & 0xf0) === 0x90) return arr(b & 0x0f);
    if ((b & 0xe0) === 0xa0) return str(b & 0x1f);
    switch (b) {
      case 0xc2: return false;
      case 0xc3: return true;
      case 0xc0: return null;
      case 0xca: { const v = buf.readFloatBE(i); i += 4; return v; }
      case 0xcb: { const v = buf.readDoubleBE(i); i += 8; return v; }
      case 0xcc: return buf[i++];
      case 0xcd: { const v = buf.readUInt16BE(i); i += 2; return v; }
      case 0xce: { const v = buf.readUInt32BE(i); i += 4; return v; }
      case 0xd0: { const v = buf.readInt8(i); i += 1; return v; }
      case 0xd1: { const v = buf.readInt16BE(i); i += 2; return v; }
      case 0xd2: { const v = buf.readInt32BE(i); i += 4; return v; }
      case 0xd9: return str(buf[i++]);
      case 0xda: { const n = buf.readUInt16BE(i); i += 2; return str(n); }
      case 0xdc: { const n = buf.readUInt16BE(i); i += 2; return arr(n); }
      case 0xde: { const n = buf.readUInt16BE(i); i += 2; return map(n); }
      default: throw new Error("unexpected MessagePack byte " + b);
    }
  };
  const str = (n) => { const s = buf.toString("utf8", i, i + n); i += n; return s; };
  const arr = (n) => { const a = []; for (let k = 0; k < n; ++k) a.push(read()); return a; };
  const map = (n) => { const m = {}; for (let k = 0; k < n; ++k) { const key = read(); m[key] = read(); } return m; };
  const all = [];
  while (i < buf.length) all.push(read());
  return all;
}

// ---- one member ----
function member(WebSocket, nick, onEvent) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url);
    ws.binaryType = "nodebuffer";
    ws.on("open", () => ws.send(message({ t: "connect", app: "0.1.5", nick, uid: nick })));
    ws.on("message", (data) => { for (const e of decodeAll(data)) { if (e.t === "connected") resolve(ws); else onEvent(e); } });
    ws.on("error", reject);
  });
}

async function worker(first, count) {
  const { default: WebSocket } = await import("ws");
  const start = performance.now();
  let tally = null;
  const pairs = [];
  for (let k = first; k < first + count; k += 20) {
    const batch = [];
    for (let j = k; j < Math.min(k + 20, first + count); ++j) {
      batch.push((async () => {
        const seats = [{}, {}];
        const joined = [null, null];
        const handler = (side) => (e) => {
          if (e.t === "joined") joined[side](e);
          else if (e.t === "error") throw new Error("nexo error " + e.code + ": " + e.msg);
          else if (e.t === "playerProps" && tally && e.props.s > 0)
            tally.received(start + e.props.s / 1000, start + e.props.a / 1000, e.by !== seats[side].actor);
        };
        const fee = 1000 + j;
        const a = await member(WebSocket, "a" + j, handler(0));
        const aJoined = new Promise((res) => (joined[0] = res));
        a.send(message({ t: "create", rid: 1, max: 2, props: { WinCoins: fee }, lobby: ["WinCoins"], playerTtl: 0, emptyTtl: 0 }));
        seats[0] = { ws: a, actor: (await aJoined).actor };
        const b = await member(WebSocket, "b" + j, handler(1));
        const bJoined = new Promise((res) => (joined[1] = res));
        b.send(message({ t: "joinRandom", rid: 1, expect: { WinCoins: fee }, max: 2 }));
        const jb = await bJoined;
        seats[1] = { ws: b, actor: jb.actor };
        if (jb.members.length !== 2) throw new Error("pair split");
        pairs.push(...seats);
      })());
    }
    await Promise.all(batch);
  }
  process.send({ ready: true });
  await new Promise((res) => process.once("message", res));
  // Times travel as whole microseconds since this worker began (MessagePack integers).
  const micros = (t) => Math.max(1, Math.round((t - start) * 1000));
  tally = schedule(pairs, rate, seconds, (m, seq, intended, now) =>
    m.ws.send(message({ t: "setPlayer", actor: m.actor, props: { v: seq, s: micros(intended), a: micros(now) } })));
  await tally.done;
  process.send({ done: true, ...tally.report() });
  for (const m of pairs) m.ws.close();
  setTimeout(() => process.exit(0), 500);
}

if (role === "worker") worker(Number(firstArg), Number(countArg)).catch((e) => { console.error(e); process.exit(1); });
else coordinate({ script: fileURLToPath(import.meta.url), args: [url, roomsArg, rateArg, secondsArg, workersArg],
                  rooms, rate, seconds, workers, peer: "nexo (node load)" });
