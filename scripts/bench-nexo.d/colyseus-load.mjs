// Load for the colyseus peer with nexo-bench's shape: N two-member rooms, each member writing R
// times a second (open loop); latency is measured by the other member. Workers are processes;
// both members of a room live in one worker so send and receive times share one clock.
import { fork } from "node:child_process";
import { performance } from "node:perf_hooks";
import { fileURLToPath } from "node:url";

const [url, roomsArg, rateArg, secondsArg, workersArg, role, firstArg, countArg] = process.argv.slice(2);
const rooms = Number(roomsArg), rate = Number(rateArg), seconds = Number(secondsArg);
const workers = Number(workersArg || 8);
const warmup = 1;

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
  const period = 1000 / rate;
  const start = performance.now();
  const windowStart = start + warmup * 1000, windowEnd = windowStart + seconds * 1000;
  members.forEach((r, i) => {
    let next = start + (period * i) / members.length;
    const tick = () => {
      const now = performance.now();
      if (now >= windowEnd) return;
      const inWindow = now >= windowStart;
      if (inWindow) { measuring = true; ++writes; }
      r.send("set", { k: "v", v: i, t: inWindow ? now : 0, s: i });
      next += period;
      setTimeout(tick, Math.max(0, next - performance.now()));
    };
    setTimeout(tick, Math.max(0, next - performance.now()));
  });
  await new Promise((res) => setTimeout(res, (warmup + seconds + 1) * 1000));
  measuring = false;
  process.send({ done: true, latencies, notifications, writes });
  for (const r of members) r.leave();
  setTimeout(() => process.exit(0), 500);
}

async function main() {
  const per = Math.ceil(rooms / workers);
  const children = [];
  for (let w = 0; w < workers; ++w) {
    const first = w * per, count = Math.min(per, rooms - first);
    if (count <= 0) break;
    children.push(fork(fileURLToPath(import.meta.url), [url, roomsArg, rateArg, secondsArg, workersArg, "worker", String(first), String(count)]));
  }
  await Promise.all(children.map((c) => new Promise((res) => c.once("message", res))));
  const results = children.map((c) => new Promise((res) => c.on("message", (m) => m.done && res(m))));
  console.error("colyseus load: all rooms formed, measuring");
  children.forEach((c) => c.send({ go: true }));
  // Server CPU over the measured window only, as nexo-bench does.
  const sleep = (s) => new Promise((res) => setTimeout(res, s * 1000));
  await sleep(warmup);
  const cpu0 = serverCpu();
  await sleep(seconds);
  const cpu1 = serverCpu();
  const all = await Promise.all(results);
  const lat = all.flatMap((r) => r.latencies).sort((a, b) => a - b);
  const notifications = all.reduce((s, r) => s + r.notifications, 0);
  const writes = all.reduce((s, r) => s + r.writes, 0);
  const at = (q) => (lat.length ? lat[Math.min(lat.length - 1, Math.floor(q * lat.length))] : -1);
  const out = { mode: "load", peer: "colyseus", rooms, clients: 2 * rooms, rate, seconds, writes,
    writesPerSecond: writes / seconds, notifications, notificationsPerSecond: notifications / seconds,
    peerNotifications: lat.length,
    latencyMs: { median: at(0.5), p99: at(0.99), p999: at(0.999), max: lat.length ? lat[lat.length - 1] : -1 } };
  if (cpu0 >= 0) {
    const cpu = cpu1 - cpu0;
    Object.assign(out, { serverCpuSeconds: cpu, serverCpuPercent: (100 * cpu) / seconds,
      serverCpuUsPerNotification: (cpu * 1e6) / notifications });
  }
  console.log(JSON.stringify(out));
}

import { readFileSync } from "node:fs";
function serverCpu() {
  const pid = process.env.SERVER_PID;
  if (!pid) return -1;
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime in clock ticks (USER_HZ 100)
}

if (role === "worker") worker(Number(firstArg), Number(countArg)).catch((e) => { console.error(e); process.exit(1); });
else main();
