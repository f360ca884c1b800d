#!/usr/bin/env bash
# scripts/bench-nexo attack [fill|freeze|fds]: nexo-server under the hostile clients of
# nexo/bench/nexo-attack.py (written from docs/nexo-protocol.md alone), side by side with the same
# run without the attack, NEXO_RUNS times (default 3); one JSON line per run and case, with the
# machine's load.
#   fill    two nodes at once, each on cores of its own: the attacked one and a calm peer, each
#           with nexo-bench's healthy rooms (100 rooms, 10 writes/s per member, measured for
#           NEXO_BENCH_SECONDS, default 20, after 8 s in which the attack reaches full strength)
#           and a legitimate player creating a room every 0.5 s. Cases: uid
#           (NEXO_ATTACK_CONNECTIONS connections, default 1300, of one user id, on loopback: no
#           address limit, as from any number of addresses) and address (as many connections, a
#           fresh guest id on each, all from 127.0.0.2, with `limit_loopback` so that loopback
#           counts per address), each with 8 listed keys of 880-byte values and again with 4 of 64
#           bytes (the defaults' largest); uid-one-address (one user id from 127.0.0.2, both
#           limits); and budget: the listing limits and the per-user and per-address limits lifted,
#           the node's `memory_budget_mb` at NEXO_ATTACK_BUDGET_MB (default 256). NEXO_ATTACK_CASES
#           picks some of them.
#   freeze  scripts/cluster-local's layout (Redis and NEXO_NODES nodes, default 2) on ports of its
#           own; Redis stopped (SIGSTOP) for each of NEXO_FREEZE_SECONDS (default "15 5"), while one
#           prober per node asks joinRandom every 100 ms and reads /healthz every 100 ms, and
#           nexo-bench's healthy rooms run on the first node; the same rooms without a freeze first.
#   fds     a node whose descriptor limit is lowered to NEXO_ATTACK_FDS (default 512, prlimit)
#           filled with sessions until it refuses them, then 100 GETs of /metrics, one at a time,
#           alone and again while 8 processes keep opening new sessions (refused) all along.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${NEXO_BUILD:-build/release}
server_bin=$build/nexo/server/nexo-server
bench_bin=$build/nexo/bench/nexo-bench
attack=(setsid taskset -c "${NEXO_ATTACK_CPUS:-7-8}" python3 nexo/bench/nexo-attack.py)
# Cores: the attacked node and its healthy rooms, the calm node and its own, the attackers.
server_cpus=${NEXO_SERVER_CPUS:-14}
bench_cpus=${NEXO_BENCH_CPUS:-9-10}
calm_cpus=${NEXO_CALM_SERVER_CPUS:-13}
calm_bench_cpus=${NEXO_CALM_BENCH_CPUS:-11-12}
port=${NEXO_BENCH_PORT:-19450}
http=$((port + 2))
calm_port=$((port + 100))
# The nodes and their healthy rooms run at a real-time priority (SCHED_FIFO 10; NEXO_ATTACK_RT=0:
# not), above the machine's other work but not the attackers', so that the latencies compare the
# attacked node with the calm one rather than with whatever else runs on these cores.
rt=(); [ "${NEXO_ATTACK_RT:-1}" = 1 ] && rt=(chrt -f 10)
runs=${NEXO_RUNS:-3}
bench_seconds=${NEXO_BENCH_SECONDS:-20}
connections=${NEXO_ATTACK_CONNECTIONS:-1300}
work=$(mktemp -d)
pids=()
ulimit -n "$(ulimit -Hn)" # the attacker's 1,300 connections, the server's too
cleanup() {
  for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
trap 'cleanup; rm -rf "$work"' EXIT
load() { uptime | sed 's/.*load average: //'; }

start_server() { # name port cores config-file [prlimit descriptors]: sets server_pid
  local pre=()
  [ -n "${5:-}" ] && pre=(prlimit --nofile="$5:$5")
  "${pre[@]}" setsid "${rt[@]}" taskset -c "$3" "$server_bin" --listen 127.0.0.1:$2 --http 127.0.0.1:$(($2 + 2)) \
    --config "$4" > "$work/$1.out" 2> "$work/$1.err" &
  server_pid=$!
  pids+=($server_pid)
  for _ in $(seq 100); do grep -q ready "$work/$1.out" 2>/dev/null && return; sleep 0.05; done
  echo "nexo-server did not start: $(cat "$work/$1.err")" >&2; exit 1
}

# The healthy rooms' members come from 127.0.0.11-30, five rooms' creators on each address: within
# every per-address limit of the defaults (also with limit_loopback).
healthy_sources=(); for a in $(seq 11 30); do healthy_sources+=(--source 127.0.0.$a); done
healthy() { # port server-pid cores [nexo-bench arguments]: the healthy rooms' load, one JSON object
  setsid "${rt[@]}" taskset -c "$3" "$bench_bin" --server ws://127.0.0.1:$1/ "${healthy_sources[@]}" --rooms 100 --rate 10 \
    --threads 2 --server-pid "$2" --metrics 127.0.0.1:$(($1 + 2)) --json "${@:4}" || echo '{"failed":true}'
}

rss_of() { awk '/^VmRSS:/ { print $2 / 1024 }' "/proc/$1/status"; }

# One case: an attacked node and a calm one side by side, each with the healthy rooms (started
# first, measured after a warm-up of 8 s in which the attack reaches full strength) and a
# legitimate player creating rooms; the attack on the first only.
fill_case() { # run case keys value-bytes config [attack arguments]
  local run=$1 case=$2 keys=$3 bytes=$4 conf=$5
  shift 5
  [[ " ${NEXO_ATTACK_CASES:-uid address uid-one-address budget} " == *" $case "* ]] || return 0
  start_server attacked $port "$server_cpus" "$conf"
  local attacked_pid=$server_pid
  start_server calm $calm_port "$calm_cpus" "$conf"
  local calm_pid=$server_pid
  local fresh
  fresh=$(rss_of "$attacked_pid")
  local span=$((bench_seconds + 12))
  healthy $port "$attacked_pid" "$bench_cpus" --warmup 8 --seconds "$bench_seconds" > "$work/healthy.json" &
  local h1=$!
  healthy $calm_port "$calm_pid" "$calm_bench_cpus" --warmup 8 --seconds "$bench_seconds" > "$work/calm.json" &
  local h2=$!
  sleep 1
  "${attack[@]}" fill --server ws://127.0.0.1:$port/ --http 127.0.0.1:$http --seconds "$span" \
    --keys "$keys" --value-bytes "$bytes" --server-pid "$attacked_pid" --no-legit "$@" > "$work/fill.json" &
  local a1=$!
  "${attack[@]}" fill --server ws://127.0.0.1:$port/ --http 127.0.0.1:$http --seconds "$span" \
    --legit-source 127.0.0.9 --uid nobody --connections 0 > "$work/legit.json" &
  local a3=$!
  "${attack[@]}" fill --server ws://127.0.0.1:$calm_port/ --http 127.0.0.1:$((calm_port + 2)) --seconds "$span" \
    --server-pid "$calm_pid" --legit-source 127.0.0.9 --uid nobody --connections 0 > "$work/calmfill.json" &
  local a2=$!
  wait "$h1" "$h2" "$a1" "$a2" "$a3"
  jq -n -c --argjson run "$run" --arg case "$case" --arg load "$(load)" --argjson fresh "$fresh" \
    --slurpfile f "$work/fill.json" --slurpfile h "$work/healthy.json" \
    --slurpfile cf "$work/calmfill.json" --slurpfile c "$work/calm.json" --slurpfile l "$work/legit.json" \
    '$f[0] as $f | $h[0] as $h | $c[0] as $c | $l[0] as $l | {
      run: $run, case: $case, load: $load, keys: $f.keys, valueBytes: $f.valueBytes,
      attackConnections: $f.attackConnections, attackSessions: $f.connections, attackCreates: $f.creates,
      attackRoomsMade: $f.joined, attackRefused: $f.refused, attackConnectRefused: $f.connectRefused,
      maxRooms: $f.maxRooms, maxConnections: $f.maxConnections, limitRefusals: $f.limitRefusals,
      rssFreshMiB: $fresh, rssMaxMiB: $f.maxRssMiB, calmRssMaxMiB: $cf[0].maxRssMiB,
      legitCreates: $l.legitCreates, legitJoined: $l.legitJoined, legitRefused: $l.legitRefused,
      legitSlowestS: $l.legitSlowestS, calmLegitSlowestS: $cf[0].legitSlowestS,
      healthyP99Ms: $h.latencyMs.p99, calmP99Ms: $c.latencyMs.p99,
      healthyP999Ms: $h.latencyMs.p999, calmP999Ms: $c.latencyMs.p999,
      healthyServerP99AtMostMs: $h.serverWriteToNotificationMs.p99AtMost,
      calmServerP99AtMostMs: $c.serverWriteToNotificationMs.p99AtMost,
      healthyDeliveredPercent: $h.deliveredPercent, calmDeliveredPercent: $c.deliveredPercent,
      healthyErrors: $h.errors, healthyFailed: ($h.failed // false), calmFailed: ($c.failed // false),
      serverCpuPercent: $h.serverCpuPercent, calmServerCpuPercent: $c.serverCpuPercent}'
  cleanup
}

mode=${1:-fill}
case "$mode" in
  fill)
    printf '[limits]\n' > "$work/defaults.toml"
    printf '[limits]\nlimit_loopback = true\n' > "$work/address.toml"
    printf '[limits]\nlimit_loopback = true\nmax_listed_keys = 8\nmax_listed_value_bytes = 1024\nmax_rooms_per_user = 100000\nmax_rooms_per_address = 100000\nmax_rooms_per_connection = 100000\nmax_connections_per_user = 100000\nmax_connections_per_address = 100000\ncreates_per_second_per_user = 100000.0\ncreate_burst_per_user = 100000.0\ncreates_per_second_per_address = 100000.0\ncreate_burst_per_address = 100000.0\nmemory_budget_mb = %s\n' \
      "${NEXO_ATTACK_BUDGET_MB:-256}" > "$work/budget.toml"
    for run in $(seq "$runs"); do
      for kb in "8 880" "4 64"; do
        set -- $kb
        fill_case "$run" uid "$1" "$2" "$work/defaults.toml" --uid evil --connections "$connections"
        fill_case "$run" address "$1" "$2" "$work/address.toml" --guests --source 127.0.0.2 --connections "$connections"
      done
      fill_case "$run" uid-one-address 4 64 "$work/address.toml" --uid evil --source 127.0.0.2 --connections "$connections"
      fill_case "$run" budget 8 880 "$work/budget.toml" --guests --source 127.0.0.2 --connections 200
    done ;;
  freeze)
    nodes=${NEXO_NODES:-2}
    redis_port=$((port + 40))
    redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no --dir "$work" > "$work/redis.log" 2>&1 &
    redis_pid=$!
    pids+=($redis_pid)
    for _ in $(seq 100); do redis-cli -p "$redis_port" ping > /dev/null 2>&1 && break; sleep 0.1; done
    servers=(); https=()
    for i in $(seq 0 $((nodes - 1))); do
      p=$((port + 10 * i)); h=$((p + 2))
      printf 'listen = "127.0.0.1:%d"\nhttp = "127.0.0.1:%d"\n[directory]\nurl = "redis://127.0.0.1:%d"\nnode = "n%d"\n' \
        "$p" "$h" "$redis_port" "$i" > "$work/n$i.toml"
      setsid "${rt[@]}" taskset -c "$server_cpus" "$server_bin" --config "$work/n$i.toml" > "$work/n$i.out" 2> "$work/n$i.err" &
      pids+=($!)
      [ "$i" = 0 ] && server_pid=$!
      for _ in $(seq 100); do grep -q ready "$work/n$i.out" 2>/dev/null && break; sleep 0.05; done
      servers+=(--server ws://127.0.0.1:$p/); https+=(--http 127.0.0.1:$h)
    done
    for run in $(seq "$runs"); do
      for freeze in 0 ${NEXO_FREEZE_SECONDS:-15 5}; do
        total=$((freeze + 12))
        "${attack[@]}" probe "${servers[@]}" "${https[@]}" --seconds "$total" > "$work/probe.jsonl" &
        prober=$!
        healthy $port "$server_pid" "$bench_cpus" --seconds $((freeze + 6)) > "$work/healthy.json" &
        bencher=$!
        sleep 3
        stopped_at=$(date +%s.%N)
        [ "$freeze" -gt 0 ] && kill -STOP "$redis_pid"
        sleep "$freeze"
        [ "$freeze" -gt 0 ] && kill -CONT "$redis_pid"
        resumed_at=$(date +%s.%N)
        wait "$bencher"; wait "$prober"
        # The prober's times count from its start; the freeze's from the same start (3 s in).
        jq -s -c --argjson run "$run" --argjson freeze "$freeze" --arg load "$(load)" \
          --argjson stop 3 --argjson resume "$(echo "3 + $resumed_at - $stopped_at" | bc)" \
          --slurpfile h "$work/healthy.json" '
          (map(select(.kind == "answer")) | map(. + {sent: (.at - .seconds)})) as $a |
          (map(select(.kind == "noAnswer"))) as $n |
          ($a | map(select(.sent >= $stop and .sent <= $resume))) as $during |
          {run: $run, freezeSeconds: $freeze, load: $load, requests: (($a | length) + ($n | length)),
           unanswered: ($n | length), answeredDuringFreeze: ($during | length),
           codesDuringFreeze: ($during | group_by(.code) | map({(.[0].code): length}) | add),
           slowestAnswerS: ($a | map(.seconds) | max), slowestDuringFreezeS: ($during | map(.seconds) | max),
           answersOver05s: ($a | map(select(.seconds > 0.5)) | length),
           matchmakingBackAfterS: (if $freeze > 0 then
             $a | map(select(.at > $resume)) | group_by(.node)
             | map(map(select(.code == "noMatch")) | if length > 0 then .[0].at - $resume else null end) else null end),
           healthz: (map(select(.kind == "healthz")) | map({at, node, status})),
           healthyP99Ms: $h[0].latencyMs.p99, healthyServerP99AtMostMs: $h[0].serverWriteToNotificationMs.p99AtMost,
           healthyDeliveredPercent: $h[0].deliveredPercent, healthyErrors: $h[0].errors}' "$work/probe.jsonl"
      done
    done
    cleanup ;;
  fds)
    fds=${NEXO_ATTACK_FDS:-512}
    printf '[limits]\n' > "$work/defaults.toml"
    for run in $(seq "$runs"); do
      for storm in 0 8; do
        # A fresh node each time: the sessions of the last one may still be closing.
        start_server fds $port "$server_cpus" "$work/defaults.toml" "$fds"
        # Each session a guest of its own (the user id limit is per uid; the address one applies
        # off loopback only).
        timeout 120 "${attack[@]}" fds --server ws://127.0.0.1:$port/ --http 127.0.0.1:$http --requests 100 \
          --storm "$storm" | jq -c --argjson run "$run" --argjson limit "$fds" --arg load "$(load)" \
          '{run: $run, descriptorLimit: $limit, load: $load} + .'
        cleanup
      done
    done ;;
  *) echo "usage: scripts/bench-nexo attack [fill|freeze|fds]" >&2; exit 2 ;;
esac
