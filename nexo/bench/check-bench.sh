#!/usr/bin/env bash
# The short mode of the several-node benchmark, as a test: nexo-bench over one and three nodes
# sharing a Redis (scripts/bench-cluster throughput, 50 rooms per node for 1 s, unpinned), and idle
# connections from other loopback source addresses. It checks what the generator did, never how
# fast: every joiner that came in through another node followed its redirect, each room's writes
# all arrived once and in order, and no client saw an error. Skipped (77) without redis-server.
# Usage: check-bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/../.."
command -v redis-server >/dev/null || { echo "redis-server is missing: skipped"; exit 77; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Redis listens on a port below the kernel's ephemeral range (32768 and up here), where no outgoing
# connection of the tests running beside this one can be holding it.
NEXO_BUILD=$build NEXO_NODE_CPUS=none NEXO_REDIS_CPU=none NEXO_LOAD_CPUS=none NEXO_RUNS=1 \
  NEXO_NODE_COUNTS="1 3" NEXO_ROOMS_PER_NODE=50 NEXO_BENCH_SECONDS=1 NEXO_FORM_SECONDS=4 \
  NEXO_REDIS_PORT=$((20000 + RANDOM % 12000)) scripts/bench-cluster throughput > "$out"
# One node: no redirect. Three: each of the 150 joiners comes in through the node after its room's.
jq -e -s '
  map(select(.summary)) as $s
  | ($s | length) == 2
    and ($s | all(.errors == 0 and .gaps == 0 and .reorders == 0 and .deliveredPercentMin == 100))
    and ($s[0].nodes == 1 and $s[0].redirects == 0 and $s[0].rooms == 50)
    and ($s[1].nodes == 3 and $s[1].redirects == 150 and $s[1].rooms == 150)' "$out" > /dev/null \
  || { echo "unexpected summary:"; cat "$out"; exit 1; }

# Idle connections bound to two other loopback addresses all connect and stay.
ready=$(mktemp)
"$build/nexo/server/nexo-server" --listen 127.0.0.1:0 > "$ready" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$out" "$ready"' EXIT
for _ in $(seq 100); do grep -q ready "$ready" && break; sleep 0.05; done
port=$(sed -n 's/.*port=\([0-9]*\).*/\1/p' "$ready")
"$build/nexo/bench/nexo-bench" --server "ws://127.0.0.1:$port/" --idle 200 --seconds 0.5 --connect-batch 50 \
  --source 127.0.0.2 --source 127.0.0.3 --json > "$out"
jq -e '.stillConnected == 200 and .errors == 0' "$out" > /dev/null || { echo "idle:"; cat "$out"; exit 1; }
# A local address that is no address is refused before any connection is tried.
if "$build/nexo/bench/nexo-bench" --server "ws://127.0.0.1:$port/" --idle 1 --seconds 0 --source not-an-address \
  > "$out" 2>&1; then
  echo "a bad local address was accepted:"; cat "$out"; exit 1
fi
echo ok
