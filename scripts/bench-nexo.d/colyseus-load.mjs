// Load for the colyseus peer with nexo-bench's shape: N two-member rooms, each member writing R
// times a second (open loop); latency is measured by the other member. Each write carries its
// intended time (t) and its send time (s); the room relays both. Workers are processes;
// both members of a room live in one worker so send and receive times share one clock.
import { performance } from "node:perf_hooks";
import { fileURLToPath } from "node:url";
import { coordinate, schedule } from "./load-common.mjs";

const [url, roomsArg, rateArg, secondsArg, workersArg, role, firstArg, countArg] = process.argv.slice(2);
const rooms = Number(roomsArg), rate = Number(rateArg), seconds = Number(secondsArg);
const workers = Number(workersArg || 8);

async function worker(first, count) {
  const { Client } = await import("colyseus.js");
  const client = new Client(url);
  const members = [];
  for (let k = first; k < first + count; k += 20) {
    const batch = [];
    for (let j = k; j < Math.min(k + 20, first + count); ++j) {
      batch.push((async () => {
        const a = await client.joinOrCreate("duel", { fee: j });
        const b = await client.joinOrCreate("duel", { fee: j });
        if (a.roomId !== b.roomId) throw new Error("pair split");
        members.push(a, b);
      })());
    }
    await Promise.all(batch);
  }
  let tally = null;
  for (const r of members) {
    r.onMessage("chg", (m) => { if (tally) tally.received(m.t, m.s, m.w !== r.sessionId); });
  }
  process.send({ ready: true });
  await new Promise((res) => process.once("message", res));
  tally = schedule(members, rate, seconds,
    (r, seq, intended, now) => r.send("set", { k: "v", v: seq, t: intended, s: now }));
  await tally.done;
  process.send({ done: true, ...tally.report() });
  for (const r of members) r.leave();
  setTimeout(() => process.exit(0), 500);
}

if (role === "worker") worker(Number(firstArg), Number(countArg)).catch((e) => { console.error(e); process.exit(1); });
else coordinate({ script: fileURLToPath(import.meta.url), args: [url, roomsArg, rateArg, secondsArg, workersArg],
                  rooms, rate, seconds, workers, peer: "colyseus" });
