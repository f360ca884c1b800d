#!/usr/bin/env python3
"""One duel of 24 cards against the bot, played through the headless driver in virtual time, under
/usr/bin/time: prints one JSON line with the whole process's CPU (user + system), wall time and
peak resident memory, and what the duel came to.

The game runs with its own room service inside the process (on a free loopback port), as a player
alone on a machine has it. Frames are not paced (no --realtime), so game time runs as fast as the
frames can be computed: the 20 s wait for an opponent, the 1 s before each deal and the bot's 10 s
per card cost only their frames. The one wait on the wall clock is the start countdown, which
counts the room service's clock ("StartTime"): unpaced, the driver would spin through its 5 s at
full speed, so the script advances it at the frame rate of a device (6 frames each 0.1 s).

Two cards of every three are solved by the player at once (the auto-fill and the buzzer); the bot
takes the third after its 10 s.

usage: bot-duel.py [--spin] ZARVELLO [CARDS]
  --spin  runs the countdown unpaced as well (one "until"), to see what the spinning costs
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

BUZZER = "/Canvas/GameUi/Buzzer"
PROFILE = {"static": "PlayerInfo"}
CONTROLLER = {"component": "MultiplayerGameplayScript"}
BOARD = {"component": "MultiplayerGameManager"}
BOT = {"component": "MultiplayerBotScript"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    def __init__(self, argv):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                     bufsize=1)

    def send(self, request):
        self.proc.stdin.write(json.dumps(request) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise SystemExit(f"bot-duel: the game ended while answering {request}")
        answer = json.loads(line)
        if not answer.get("ok"):
            raise SystemExit(f"bot-duel: {request} -> {answer}")
        return answer

    def get(self, target, field):
        return self.send({"cmd": "get", "target": target, "field": field})["value"]

    def until_field(self, target, field, value, timeout):
        self.send({"cmd": "until", "target": target, "field": field, "equals": value, "timeout": timeout})


def play(driver, cards, spin):
    d = driver
    d.send({"cmd": "until", "scene": "MenuScene", "timeout": 15})
    d.send({"cmd": "click", "path": "/Canvas/Home/Duel"})
    d.send({"cmd": "until", "path": "/Canvas/GamePanel/MatchSelection", "active": True, "timeout": 15})
    d.send({"cmd": "click", "path": "/Canvas/GamePanel/MatchSelection/Stakes/0/Play"})
    d.send({"cmd": "advance", "frames": 1})
    d.send({"cmd": "set", "target": PROFILE, "field": "multPlayerTotalRings", "value": cards})
    # Alone for 20 s of game time: the bot takes the seat and the start countdown begins.
    d.until_field(PROFILE, "isBotModeActive", True, 40)
    deadline = time.monotonic() + 30
    if spin:
        d.send({"cmd": "until", "scene": "MultiPlayerGamePlay", "timeout": 100000})
    while d.send({"cmd": "advance", "frames": 6})["scene"] != "MultiPlayerGamePlay":
        if time.monotonic() > deadline:
            raise SystemExit("bot-duel: the start countdown never ended")
        time.sleep(0.1)
    bot_cards = 0
    for deal in range(1, cards + 1):
        d.until_field(CONTROLLER, "totalCards", cards - deal, 15)
        d.send({"cmd": "until", "path": BUZZER, "active": True, "timeout": 15})
        if deal % 3:
            d.send({"cmd": "call", "target": BOARD, "method": "autoFillCardPowerUp", "args": []})
            d.send({"cmd": "click", "path": BUZZER})
        else:
            bot_cards += 1
            d.until_field(BOT, "botScore", bot_cards, 15)
    d.until_field(CONTROLLER, "isGameEnded", True, 15)
    d.send({"cmd": "advance", "seconds": 4})
    result = {
        "cards": cards,
        "player": d.get(CONTROLLER, "localPlayerScore"),
        "bot": d.get(CONTROLLER, "remotePlayerScore"),
        "coins": d.get(PROFILE, "coins"),
        "frames": d.send({"cmd": "scene"})["frame"],
    }
    d.send({"cmd": "quit"})
    return result


def main():
    args = sys.argv[1:]
    spin = "--spin" in args
    args = [a for a in args if a != "--spin"]
    if not args:
        raise SystemExit(__doc__)
    zarvello = args[0]
    cards = int(args[1]) if len(args) > 1 else 24
    with tempfile.TemporaryDirectory() as data:
        times = os.path.join(data, "time.txt")
        argv = ["/usr/bin/time", "-o", times, "-f", "%U %S %e %M", zarvello, "--headless", "--drive",
                "--seed", "7", "--data-dir", os.path.join(data, "profile"),
                "--set", f"room.port={free_port()}"]
        driver = Driver(argv)
        try:
            result = play(driver, cards, spin)
        finally:
            driver.proc.stdin.close()
            driver.proc.wait(timeout=30)
        user, system, wall, rss = open(times).read().split()[-4:]
    result.update({"countdown": "unpaced" if spin else "paced",
                   "cpu_s": round(float(user) + float(system), 3), "user_s": float(user),
                   "sys_s": float(system), "wall_s": float(wall), "peak_rss_kib": int(rss)})
    print(json.dumps(result))


if __name__ == "__main__":
    main()
