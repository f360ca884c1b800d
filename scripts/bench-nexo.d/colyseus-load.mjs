// Load for the colyseus peer with nexo-bench's shape: N two-member rooms, each member writing R
// times a second (open loop); latency is measured by the other member. Workers are processes;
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
  const latencies = [];
  let notifications = 0, measuring = false, writes = 0;
  for (const r of members) {
    r.onMessage("chg", (m) => {
      if (!measuring) return;
      ++notifications;
      if (m.w !== r.sessionId && m.t > 0) latencies.push(performance.now() - m.t);
    });
  }
  process.send({ ready: true });
  await new Promise((res) => process.once("message", res));
  await schedule(members, rate, seconds,
    (r, i, inWindow) => { if (inWindow) ++writes; r.send("set", { k: "v", v: i, t: inWindow ? performance.now() : 0, s: i }); },
    () => { measuring = true; });
  measuring = false;
  process.send({ done: true, latencies, notifications, writes });
  for (const r of members) r.leave();
  setTimeout(() => process.exit(0), 500);
}

if (role === "worker") worker(Number(firstArg), Number(countArg)).catch((e) => { console.error(e); process.exit(1); });
else coordinate({ script: fileURLToPath(import.meta.url), args: [url, roomsArg, rateArg, secondsArg, workersArg],
                  rooms, rate, seconds, workers, peer: "colyseus" });
