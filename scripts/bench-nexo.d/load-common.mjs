// What the two node load generators share (colyseus-load.mjs, nexo-load.mjs): the worker
// processes and their coordination, the open-loop write schedule with its tally, the summary and
// the server's CPU time. Each generator brings only how its members join a room, send and receive.
//
// Counting follows nexo-bench (nexo/bench/LoadSchedule.h): a write belongs to the measured window
// when its intended time lies in it; "sent" and "delivered" count those writes only, and latency
// is taken from the intended time (a worker that falls behind shows it as latency) as well as from
// the moment of the send. "arrivedPerSecond" is what the server moved while the window lasted.
import { fork } from "node:child_process";
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";

export const warmup = 1;
const lead = 50; // ms from "go" to the first write
const tail = 500; // ms of load after the window, so that its last writes meet the same traffic
const drain = 2000; // ms after the load before counting stops

// Starts `workers` copies of `script` (each gets its first room and count after `args`), waits
// until all rooms are formed, measures for `seconds` and prints one JSON line.
export async function coordinate({ script, args, rooms, rate, seconds, workers, peer }) {
  const per = Math.ceil(rooms / workers);
  const children = [];
  for (let w = 0; w < workers; ++w) {
    const first = w * per, count = Math.min(per, rooms - first);
    if (count <= 0) break;
    const child = fork(script, [...args, "worker", String(first), String(count)]);
    // A worker that fails (a join refused, a server that is not there) ends the run with an error
    // instead of leaving the coordinator waiting on nothing, which exits without a word.
    child.on("exit", (code) => {
      if (code) {
        console.error(`${peer} load: worker ${w} failed (exit ${code})`);
        process.exit(1);
      }
    });
    children.push(child);
  }
  await Promise.all(children.map((c) => new Promise((res) => c.once("message", res))));
  const results = children.map((c) => new Promise((res) => c.on("message", (m) => m.done && res(m))));
  console.error(peer + " load: all rooms formed, measuring");
  children.forEach((c) => c.send({ go: true }));
  // Server CPU over the measured window only, as nexo-bench does.
  const sleep = (ms) => new Promise((res) => setTimeout(res, ms));
  await sleep(lead + warmup * 1000);
  const cpu0 = serverCpu();
  await sleep(seconds * 1000);
  const cpu1 = serverCpu();
  const all = await Promise.all(results);
  const sum = (key) => all.reduce((s, r) => s + r[key], 0);
  const sorted = (key) => all.flatMap((r) => r[key]).sort((a, b) => a - b);
  const at = (v, q) => (v.length ? v[Math.min(v.length - 1, Math.floor(q * v.length))] : -1);
  const ms = (v) => ({ median: at(v, 0.5), p99: at(v, 0.99), p999: at(v, 0.999), max: v.length ? v[v.length - 1] : -1 });
  const asked = sum("asked"), sent = sum("sent"), duringWindow = sum("duringWindow");
  const delivered = sum("delivered"), echoes = sum("echoes");
  const lag = ms(sorted("lag"));
  const out = { mode: "load", peer, rooms, clients: 2 * rooms, rate, seconds, workers, asked, sent,
    sentDuringWindow: duringWindow, writesPerSecond: duringWindow / seconds, sendLagMs: lag,
    delivered, deliveredPercent: sent ? (100 * delivered) / sent : 0,
    arrivedPerSecond: sum("arrived") / seconds,
    notifications: delivered + echoes, notificationsPerSecond: (delivered + echoes) / seconds,
    latencyMs: ms(sorted("latency")), latencyFromSendMs: ms(sorted("fromSend")) };
  const why = [];
  if (duringWindow < 0.99 * asked) why.push(`sent ${duringWindow} of ${asked} asked writes inside the window`);
  if (lag.p99 > 1) why.push(`writes left up to ${lag.p99.toFixed(3)} ms after their time (p99)`);
  out.fellBehind = why.length > 0;
  if (out.fellBehind) {
    out.behind = why.join("; ");
    console.error(peer + " load: FELL BEHIND: " + out.behind);
  }
  if (cpu0 >= 0) {
    const cpu = cpu1 - cpu0;
    Object.assign(out, { serverCpuSeconds: cpu, serverCpuPercent: (100 * cpu) / seconds,
      serverCpuUsPerNotification: (cpu * 1e6) / (delivered + echoes) });
  }
  console.log(JSON.stringify(out));
}

// In a worker: each member calls send(member, seq, intended) `rate` times a second, open loop,
// the first sends spread over one period; `intended` is the write's time on this worker's clock
// (performance.now()), which the receiving side hands back to received(). Returns the tally; its
// `done` resolves once the load and the drain are over.
export function schedule(members, rate, seconds, send) {
  const period = 1000 / rate;
  const start = performance.now() + lead;
  const windowStart = start + warmup * 1000, windowEnd = windowStart + seconds * 1000;
  const loadEnd = windowEnd + tail;
  const inWindow = (t) => t >= windowStart && t < windowEnd;
  const during = (now) => now >= windowStart && now < windowEnd;
  const tally = { asked: 0, sent: 0, duringWindow: 0, lag: [], delivered: 0, echoes: 0, arrived: 0,
    latency: [], fromSend: [] };
  members.forEach((m, i) => {
    const first = start + (period * i) / members.length;
    for (let t = first; t < windowEnd; t += period) if (inWindow(t)) ++tally.asked;
    let seq = 0;
    const tick = () => {
      const intended = first + seq * period;
      if (intended >= loadEnd) return;
      const now = performance.now();
      // Node's timers keep whole milliseconds and may fire up to one early: wait for the time.
      if (now < intended) return void setTimeout(tick, intended - now);
      ++seq;
      send(m, seq, intended, now);
      if (during(now)) ++tally.duringWindow;
      if (inWindow(intended)) { ++tally.sent; tally.lag.push(now - intended); }
      setTimeout(tick, Math.max(0, first + seq * period - performance.now()));
    };
    setTimeout(tick, Math.max(0, first - performance.now()));
  });
  // A notification of a write meant for `intended` and sent at `sentAt`; `fromPeer` false for the
  // writer's own echo.
  tally.received = (intended, sentAt, fromPeer) => {
    const now = performance.now();
    if (fromPeer && during(now)) ++tally.arrived;
    if (!inWindow(intended)) return;
    if (!fromPeer) { ++tally.echoes; return; }
    ++tally.delivered;
    tally.latency.push(now - intended);
    tally.fromSend.push(now - sentAt);
  };
  tally.done = new Promise((res) => setTimeout(res, loadEnd + drain - performance.now()));
  tally.report = () => { const { received, done, report, ...plain } = tally; return plain; };
  return tally;
}

export function serverCpu() {
  const pid = process.env.SERVER_PID;
  if (!pid) return -1;
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime in clock ticks (USER_HZ 100)
}
