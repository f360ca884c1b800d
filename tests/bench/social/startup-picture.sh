#!/bin/sh
# Start-up with and without a cached social picture: the same profile, once with "FB_Connect" 1 and
# a cached "FBProfilePic" (the offline stand-in's drawn picture, a 256x256 JPEG), once without.
# Runs alternate; every run starts from a fresh copy of its data dir. Prints one line per run:
#   <kind> <what> <wall ms>   (GNU date's nanoseconds; /usr/bin/time counts in 10 ms steps)
# what = first-frame (--frames 1: creation and start steps, the cache read included) or
#        menu (the driver, unpaced, until "MenuScene" is active).
# Usage: tests/bench/social/startup-picture.sh build/release/app/zarvello [runs]
set -eu
zarvello=$1
runs=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/plain" "$work/cached"
printf '%s\n' '{"cmd":"until","scene":"MenuScene","timeout":5}' '{"cmd":"quit"}' |
    "$zarvello" --headless --drive --data-dir "$work/plain" >/dev/null
printf '%s\n' '{"cmd":"until","scene":"MenuScene","timeout":5}' '{"cmd":"social","answer":"accept","name":"Ada"}' \
    '{"cmd":"call","target":{"component":"FacebookScript"},"method":"CollectConnectBonus","args":[]}' \
    '{"cmd":"advance","seconds":0.5}' '{"cmd":"quit"}' |
    "$zarvello" --headless --drive --data-dir "$work/cached" >/dev/null
i=0
while [ $i -lt "$runs" ]; do
    for kind in plain cached; do
        rm -rf "$work/run" && cp -r "$work/$kind" "$work/run"
        start=$(date +%s%N)
        "$zarvello" --headless --frames 1 --data-dir "$work/run" >/dev/null 2>&1
        echo "$kind first-frame $(( ($(date +%s%N) - start) / 100000 ))" | sed 's/\([0-9]\)$/.\1/'
        rm -rf "$work/run" && cp -r "$work/$kind" "$work/run"
        printf '%s\n' '{"cmd":"until","scene":"MenuScene","timeout":5}' '{"cmd":"quit"}' >"$work/in"
        start=$(date +%s%N)
        "$zarvello" --headless --drive --data-dir "$work/run" <"$work/in" >/dev/null 2>&1
        echo "$kind menu $(( ($(date +%s%N) - start) / 100000 ))" | sed 's/\([0-9]\)$/.\1/'
    done
    i=$((i + 1))
done
