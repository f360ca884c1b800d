#!/usr/bin/env python3
"""The menu's figures through the headless driver (docs/driver.md), for docs/performance.md.

  menu.py frames BINARY   CPU per frame of the full "MenuScene" (the driver's stats over 600
                          frames), closed and with each panel open
  menu.py panels BINARY   frames from the click that opens a panel to the frame that shows it
                          fully: the picture after the click's frame, one and two frames later,
                          compared with the picture 30 frames later (software renderer)

Each run starts on a fresh data dir. The advert stand-in is told that no advert is ready, so the
exit prompt is not covered by one.
"""
import json
import os
import subprocess
import sys
import tempfile


class Game:
    def __init__(self, binary, *extra):
        self.data = tempfile.mkdtemp(prefix="zarvello-bench-")
        args = [binary, "--headless", "--drive", "--data-dir", self.data, *extra]
        self.p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def __call__(self, **request):
        self.p.stdin.write(json.dumps(request) + "\n")
        self.p.stdin.flush()
        answer = json.loads(self.p.stdout.readline())
        if not answer.get("ok"):
            raise SystemExit(f"{request} -> {answer}")
        return answer

    def close(self):
        self.p.stdin.close()
        self.p.wait()
        subprocess.run(["rm", "-rf", self.data])


# (name, how it opens from the main menu, how it closes again)
PANELS = [
    ("shop", [("click", "/Canvas/Home/ShopButton")], [("key",)]),
    ("free rewards", [("click", "/Canvas/Home/FreeRewardsButton")], [("key",)]),
    ("settings", [("click", "/Canvas/Home/SettingsButton")], [("key",)]),
    ("settings: avatar page", [("click", "/Canvas/Home/SettingsButton"), ("click", "/Canvas/Settings/Main/Avatar")],
     [("key",), ("key",)]),
    ("settings: nickname page",
     [("click", "/Canvas/Home/SettingsButton"), ("click", "/Canvas/Settings/Main/Nickname")], [("key",), ("key",)]),
    ("level selection", [("click", "/Canvas/Home/Play")], [("key",)]),
    ("profile", [("click", "/Canvas/Home/Profile")], [("click", "/Canvas/ProfilePopUp/Panel/Close")]),
    ("exit prompt", [("key",)], [("key",)]),
]


def act(game, step):
    if step[0] == "click":
        return game(cmd="click", path=step[1])
    return game(cmd="key", name="escape")


def menu(binary, *extra):
    game = Game(binary, *extra)
    game(cmd="until", scene="MenuScene", timeout=5)
    game(cmd="ads", videoReady=False, interstitialLoaded=False)
    return game


def frames(binary):
    game = menu(binary)
    game(cmd="advance", seconds=10)
    rows = [("the menu with the login prompt", game(cmd="stats")["steps"])]
    game(cmd="click", path="/Canvas/LoginPrompt/Guest")
    game(cmd="advance", seconds=10)
    rows.append(("the menu", game(cmd="stats")["steps"]))
    for name, opening, closing in PANELS:
        for step in opening:
            act(game, step)
        game(cmd="advance", seconds=10)
        rows.append((name + " open", game(cmd="stats")["steps"]))
        for step in closing:
            act(game, step)
    game.close()
    for name, steps in rows:
        print(f"{name}: median {steps['median']:.2f} us, p99 {steps['p99']:.2f} us ({steps['frames']} frames)")


def panels(binary):
    game = menu(binary, "--backend", "offscreen")
    game(cmd="click", path="/Canvas/LoginPrompt/Guest")
    game(cmd="advance", frames=30)
    shots = os.path.join(game.data, "shots")
    os.makedirs(shots)

    def picture(name):
        path = os.path.join(shots, name + ".png")
        game(cmd="screenshot", file=path)
        with open(path, "rb") as f:
            return f.read()

    for name, opening, closing in PANELS:
        for step in opening[:-1]:
            act(game, step)
        game(cmd="advance", frames=30)
        before = picture("before")
        act(game, opening[-1])  # runs the click's frame
        seen = [picture("0")]
        for i in (1, 2):
            game(cmd="advance", frames=1)
            seen.append(picture(str(i)))
        game(cmd="advance", frames=30)
        final = picture("final")
        shown = next((i + 1 for i, p in enumerate(seen) if p == final), None)
        changed = seen[0] != before
        verdict = f"{shown} frame(s)" if shown else "not settled after 3 frames"
        print(f"{name}: fully shown in {verdict} counting the click's frame"
              f"{'' if changed else ' (the click frame showed nothing new)'}")
        for step in closing:
            act(game, step)
        game(cmd="advance", frames=30)
    game.close()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("frames", "panels"):
        raise SystemExit(__doc__)
    {"frames": frames, "panels": panels}[sys.argv[1]](sys.argv[2])
