// What the two node load generators share (colyseus-load.mjs, nexo-load.mjs): the worker
// processes and their coordination, the open-loop write schedule, the summary and the server's
// CPU time. Each generator brings only how its members join a room, send and receive.
import { fork } from "node:child_process";
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";

export const warmup = 1;

// Starts `workers` copies of `script` (each gets its first room and count after `args`), waits
// until all rooms are formed, measures for `seconds` and prints one JSON line.
export async function coordinate({ script, args, rooms, rate, seconds, workers, peer }) {
  const per = Math.ceil(rooms / workers);
  const children = [];
  for (let w = 0; w < workers; ++w) {
    const first = w * per, count = Math.min(per, rooms - first);
    if (count <= 0) break;
    children.push(fork(script, [...args, "worker", String(first), String(count)]));
  }
  await Promise.all(children.map((c) => new Promise((res) => c.once("message", res))));
  const results = children.map((c) => new Promise((res) => c.on("message", (m) => m.done && res(m))));
  console.error(peer + " load: all rooms formed, measuring");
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
  const out = { mode: "load", peer, rooms, clients: 2 * rooms, rate, seconds, writes,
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

// In a worker: each member calls send(member, index, inWindow) `rate` times a second, open loop,
// the first sends spread over one period; `onWindow()` marks the start of the measured window.
// Resolves once the window and a second of drain are over.
export function schedule(members, rate, seconds, send, onWindow) {
  const period = 1000 / rate;
  const start = performance.now();
  const windowStart = start + warmup * 1000, windowEnd = windowStart + seconds * 1000;
  members.forEach((m, i) => {
    let next = start + (period * i) / members.length;
    const tick = () => {
      const now = performance.now();
      if (now >= windowEnd) return;
      const inWindow = now >= windowStart;
      if (inWindow) onWindow();
      send(m, i, inWindow);
      next += period;
      setTimeout(tick, Math.max(0, next - performance.now()));
    };
    setTimeout(tick, Math.max(0, next - performance.now()));
  });
  return new Promise((res) => setTimeout(res, (warmup + seconds + 1) * 1000));
}

export function serverCpu() {
  const pid = process.env.SERVER_PID;
  if (!pid) return -1;
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime in clock ticks (USER_HZ 100)
}
