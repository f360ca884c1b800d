#!/usr/bin/env bash
# Checks deploy/systemd/nexo-server@.service with systemd-analyze verify, pointing it at the built
# nexo-server (the installed path does not exist on a build machine). Exit 77: skipped.
set -euo pipefail
unit=$1 server=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sed "s|/usr/local/bin/nexo-server|$server|" "$unit" > "$dir/nexo-server@n1.service"
out=$(systemd-analyze verify "$dir/nexo-server@n1.service" 2>&1) || { echo "$out"; exit 1; }
# verify also reports problems it does not fail on; any line about the unit is one.
if echo "$out" | grep -q "nexo-server@n1.service"; then echo "$out"; exit 1; fi
echo "unit verified"
