#!/usr/bin/env python3
"""Lines up nexo-bench's slow notifications with the moments the server's or the generator's
threads were waiting for a CPU.

  nexo-bench ... --samples S.csv &            (server and bench started in the usual way)
  perf record -k CLOCK_MONOTONIC -e sched:sched_switch -e sched:sched_wakeup -C CPUS -o T.data sleep 5
  perf script -i T.data -F comm,tid,cpu,time,event,trace > T.txt
  scripts/bench-nexo.d/tail-vs-scheduler.py S.csv T.txt

A thread waits from its wake-up (or from being preempted while runnable) until it runs again. For
each notification slower than 1 ms and 2 ms (from the send) inside the trace, it tells whether a
thread of nexo-server or of nexo-bench waited 0.2 ms or more while that write was on its way; fast
notifications (< 0.3 ms) are the control.
"""
import bisect
import collections
import re
import sys

samples_path, trace_path = sys.argv[1], sys.argv[2]
window_start = None
samples = []  # (intended time s, latency s, latency from the send s)
for line in open(samples_path):
    if line.startswith("#"):
        window_start = int(line.split()[3]) / 1e9
    elif not line.startswith("intended"):
        at, latency, from_send = map(float, line.split(","))
        samples.append((window_start + at / 1e3, latency / 1e3, from_send / 1e3))

switch = re.compile(r"prev_comm=(\S+) prev_pid=(\d+) .*prev_state=(\S+) ==> next_comm=(\S+) next_pid=(\d+)")
wakeup = re.compile(r"comm=(\S+) pid=(\d+)")


def kind(comm):
    return "server" if comm.startswith("nexo-server") else "bench" if comm.startswith("nexo-bench") else None


runnable = {}  # tid -> (since, kind)
waits = collections.defaultdict(list)
for line in open(trace_path):
    fields = line.split()
    try:
        t = float(fields[3].rstrip(":"))
    except (IndexError, ValueError):
        continue
    event, rest = fields[4], line.split(fields[4], 1)[1]
    if event.startswith("sched:sched_wakeup"):
        m = wakeup.search(rest)
        if m and kind(m.group(1)):
            runnable.setdefault(m.group(2), (t, kind(m.group(1))))
    elif event.startswith("sched:sched_switch"):
        m = switch.search(rest)
        if not m:
            continue
        prev_comm, prev_pid, prev_state, next_comm, next_pid = m.groups()
        if kind(prev_comm) and prev_state.startswith("R"):
            runnable[prev_pid] = (t, kind(prev_comm))
        if kind(next_comm) and next_pid in runnable:
            since, k = runnable.pop(next_pid)
            waits[k].append((since, t))
for k in waits:
    waits[k].sort()


def longest_wait(k, a, b):
    best, spans = 0.0, waits[k]
    for start, end in spans[bisect.bisect_left(spans, (a - 0.1,)):]:
        if start > b:
            break
        if end >= a:
            best = max(best, min(end, b) - max(start, a))
    return best


def waited(sample):
    at, latency, from_send = sample
    sent, arrived = at + latency - from_send, at + latency
    return longest_wait("server", sent, arrived) >= 2e-4, longest_wait("bench", sent, arrived) >= 2e-4


spans = [s for k in waits for s in waits[k]]
lo, hi = min(s for s, _ in spans), max(e for _, e in spans)
inside = [s for s in samples if s[0] >= lo and s[0] + s[1] <= hi]
for k in ("server", "bench"):
    w = sorted(e - s for s, e in waits[k])
    print(f"{k} threads: {len(w)} waits, p99 {w[int(len(w) * 0.99)] * 1e3:.3f} ms, max {w[-1] * 1e3:.3f} ms")
for limit in (1e-3, 2e-3):
    slow = [s for s in inside if s[2] > limit]
    seen = collections.Counter(waited(s) for s in slow)
    server = seen[(True, False)] + seen[(True, True)]
    bench = seen[(False, True)] + seen[(True, True)]
    print(f"slower than {limit * 1e3:.0f} ms: {len(slow)} of {len(inside)}; a server thread waited meanwhile in "
          f"{server}, a bench thread in {bench}, either in {len(slow) - seen[(False, False)]}, neither in {seen[(False, False)]}")
control = [s for s in inside if s[2] < 3e-4][::50]
print(f"control: {sum(1 for s in control if any(waited(s)))} of {len(control)} notifications under 0.3 ms overlapped such a wait")
