#!/usr/bin/env python3
"""nexo-attack: a hostile client of nexo-server, written from docs/nexo-protocol.md and
docs/operating.md alone (its own WebSocket and MessagePack, the standard library only), to measure
what one user id or one source address can take from a node, how matchmaking answers while the
shared directory is frozen, and whether /metrics answers when the node's descriptors are used up.

  nexo-attack.py fill  --server ws://H:P/ --http H:P --seconds S [--uid ID | --guests]
                       [--connections N] [--keys K] [--value-bytes B] [--source ADDR]
                       [--legit-source ADDR] [--server-pid P]
      N connections (one user id, or a fresh guest id per connection with --guests) each create
      rooms listing K keys of B-byte string values (emptyTtl an hour), leave them and create again;
      refused connections reconnect. Beside them (unless --no-legit: run it in a process of its
      own, with --connections 0, so that the attack's busy loop does not delay it) a legitimate
      player (a guest of its own, from --legit-source) creates a room every 0.5 s and leaves it. Prints one JSON object: creates
      answered and refused (by code and message), connections refused, the most rooms and
      connections the node counted (/metrics) and its largest resident size (/proc, --server-pid).
  nexo-attack.py probe --server ws://H:P/ [--server ...] --http H:P [--http ...] --seconds S
      one guest per server asks joinRandom every 100 ms (a new request only once the last one is
      answered, or 2 s passed) and /healthz of every node is read every 100 ms; prints one JSON
      line per answer, per unanswered request and per change of /healthz (times in s since start).
  nexo-attack.py fds   --server ws://H:P/ --http H:P [--requests 100] [--source ADDR ...]
      opens WebSocket sessions until the node refuses them (closed before the handshake) and holds
      them, then sends GET /metrics N times, one at a time, 2 s each (with --storm T, T processes
      keep opening new sessions meanwhile); prints one JSON object.
  nexo-attack.py storm --server ws://H:P/ --http H:P
      opens sessions and drops them as fast as it can, until killed.
"""
import argparse
import asyncio
import base64
import json
import os
import re
import struct
import subprocess
import sys
import time

# ---- MessagePack (the subset the protocol uses) ----


def pack(v):
    if isinstance(v, bool):
        return b"\xc3" if v else b"\xc2"
    if isinstance(v, int):
        if 0 <= v < 128:
            return bytes([v])
        if -32 <= v < 0:
            return struct.pack("b", v)
        return b"\xd2" + struct.pack(">i", v)
    if isinstance(v, float):
        return b"\xcb" + struct.pack(">d", v)
    if isinstance(v, str):
        b = v.encode()
        if len(b) < 32:
            return bytes([0xA0 | len(b)]) + b
        if len(b) < 256:
            return b"\xd9" + bytes([len(b)]) + b
        return b"\xda" + struct.pack(">H", len(b)) + b
    if isinstance(v, list):
        return (bytes([0x90 | len(v)]) if len(v) < 16 else b"\xdc" + struct.pack(">H", len(v))) + b"".join(map(pack, v))
    if isinstance(v, dict):
        head = bytes([0x80 | len(v)]) if len(v) < 16 else b"\xde" + struct.pack(">H", len(v))
        return head + b"".join(pack(k) + pack(x) for k, x in v.items())
    raise TypeError(type(v))


def unpack(b, i=0):
    t = b[i]
    i += 1
    if t < 0x80:
        return t, i
    if t >= 0xE0:
        return t - 256, i
    if 0x80 <= t <= 0x8F:
        return unpack_map(b, i, t & 15)
    if 0x90 <= t <= 0x9F:
        return unpack_array(b, i, t & 15)
    if 0xA0 <= t <= 0xBF:
        n = t & 31
        return b[i:i + n].decode(), i + n
    fixed = {0xC0: None, 0xC2: False, 0xC3: True}
    if t in fixed:
        return fixed[t], i
    sizes = {0xCC: ">B", 0xCD: ">H", 0xCE: ">I", 0xCF: ">Q", 0xD0: ">b", 0xD1: ">h", 0xD2: ">i", 0xD3: ">q",
             0xCA: ">f", 0xCB: ">d"}
    if t in sizes:
        f = sizes[t]
        n = struct.calcsize(f)
        return struct.unpack(f, b[i:i + n])[0], i + n
    if t in (0xD9, 0xDA, 0xDB, 0xC4, 0xC5, 0xC6):
        f = {0xD9: ">B", 0xDA: ">H", 0xDB: ">I", 0xC4: ">B", 0xC5: ">H", 0xC6: ">I"}[t]
        n = struct.calcsize(f)
        ln = struct.unpack(f, b[i:i + n])[0]
        i += n
        raw = b[i:i + ln]
        return (raw.decode() if t >= 0xD9 else raw), i + ln
    if t in (0xDC, 0xDD):
        n = 2 if t == 0xDC else 4
        return unpack_array(b, i + n, int.from_bytes(b[i:i + n], "big"))
    if t in (0xDE, 0xDF):
        n = 2 if t == 0xDE else 4
        return unpack_map(b, i + n, int.from_bytes(b[i:i + n], "big"))
    raise ValueError("msgpack tag %x" % t)


def unpack_map(b, i, n):
    d = {}
    for _ in range(n):
        k, i = unpack(b, i)
        d[k], i = unpack(b, i)
    return d, i


def unpack_array(b, i, n):
    a = []
    for _ in range(n):
        x, i = unpack(b, i)
        a.append(x)
    return a, i


def unpack_all(b):
    out, i = [], 0
    while i < len(b):
        m, i = unpack(b, i)
        out.append(m)
    return out

# ---- WebSocket client (RFC 6455, binary messages, masked) ----


class Closed(Exception):
    pass


class Ws:
    @classmethod
    async def open(cls, url, source=None, timeout=5.0):
        m = re.match(r"wss?://([^:/]+):(\d+)(/.*)?", url)
        host, port, path = m.group(1), int(m.group(2)), m.group(3) or "/"
        local = (source, 0) if source else None
        r, w = await asyncio.wait_for(asyncio.open_connection(host, port, local_addr=local), timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        w.write(("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, host, port, key)).encode())
        head = await asyncio.wait_for(r.readuntil(b"\r\n\r\n"), timeout)
        if b" 101 " not in head.split(b"\r\n")[0]:
            w.close()
            raise Closed("handshake: " + head.split(b"\r\n")[0].decode())
        s = cls()
        s.r, s.w, s.pending = r, w, []
        return s

    def send(self, *msgs):
        payload = b"".join(pack(m) for m in msgs)
        mask = os.urandom(4)
        n = len(payload)
        head = b"\x82" + (bytes([0x80 | n]) if n < 126 else
                          bytes([0x80 | 126]) + struct.pack(">H", n) if n < 65536 else
                          bytes([0x80 | 127]) + struct.pack(">Q", n))
        body = bytes(c ^ mask[i & 3] for i, c in enumerate(payload))
        self.w.write(head + mask + body)

    async def recv(self):
        """The messages of the next binary message; answers pings, raises Closed on a close."""
        data = b""
        while True:
            h = await self.r.readexactly(2)
            op, n = h[0] & 15, h[1] & 127
            if n == 126:
                n = struct.unpack(">H", await self.r.readexactly(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", await self.r.readexactly(8))[0]
            p = await self.r.readexactly(n)
            if op == 9:
                mask = os.urandom(4)
                self.w.write(bytes([0x8A, 0x80 | len(p)]) + mask + bytes(c ^ mask[i & 3] for i, c in enumerate(p)))
                continue
            if op == 10:
                continue
            if op == 8:
                raise Closed(p[2:].decode(errors="replace"))
            data += p
            if h[0] & 0x80:
                return unpack_all(data)

    async def until(self, pred, timeout):
        """The first message for which pred holds (an error answers too)."""
        async def go():
            while True:
                if not self.pending:
                    self.pending = await self.recv()
                m = self.pending.pop(0)  # the rest of a frame stays for the next call
                if pred(m) or m.get("t") == "error":
                    return m
        return await asyncio.wait_for(go(), timeout)

    def close(self):
        try:
            self.w.close()
        except Exception:
            pass


async def http_get(hostport, path, timeout, source=None):
    """(status, body) of one plain HTTP GET; raises on a timeout or a closed connection."""
    host, port = hostport.rsplit(":", 1)
    async def go():
        r, w = await asyncio.open_connection(host, int(port), local_addr=(source, 0) if source else None)
        try:
            w.write(("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % (path, hostport)).encode())
            raw = await r.read()
        finally:
            w.close()
        if not raw:
            raise Closed("closed without an answer")
        head, _, body = raw.partition(b"\r\n\r\n")
        return int(head.split()[1]), body.decode(errors="replace")
    return await asyncio.wait_for(go(), timeout)


def metric(text, name):
    m = re.search(r"^%s (\S+)$" % name, text, re.M)
    return float(m.group(1)) if m else None


def rss_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        return None


def connect_msg(uid, nick="x"):
    return {"t": "connect", "app": "attack-1", "nick": nick, "uid": uid, "auth": "guest"}

# ---- fill: the room-filling attack ----


async def fill(a):
    stats = {"creates": 0, "joined": 0, "refused": {}, "connectRefused": {}, "connections": 0,
             "maxRooms": 0, "maxConnections": 0, "maxRssMiB": 0, "legitCreates": 0, "legitJoined": 0,
             "legitRefused": {}, "legitSlowestS": 0.0}
    lobby = ["k%d" % i for i in range(a.keys)]
    props = {k: (k + "-") * (a.value_bytes // (len(k) + 1)) + "v" * (a.value_bytes % (len(k) + 1)) for k in lobby}
    stop = time.monotonic() + a.seconds
    counter = [0]

    def count(d, key):
        d[key] = d.get(key, 0) + 1

    async def attacker(i):
        while time.monotonic() < stop:
            counter[0] += 1
            uid = a.uid if a.uid else "g%d-%d" % (os.getpid(), counter[0])
            try:
                ws = await Ws.open(a.server, a.source)
            except Exception as e:
                count(stats["connectRefused"], "transport: " + type(e).__name__)
                await asyncio.sleep(0.2)
                continue
            try:
                ws.send(connect_msg(uid))
                m = await ws.until(lambda m: m.get("t") == "connected", 5)
                if m.get("t") != "connected":
                    count(stats["connectRefused"], m.get("code", "?"))
                    await asyncio.sleep(0.2)
                    continue
                stats["connections"] += 1
                rid = 1
                while time.monotonic() < stop:
                    rid += 1
                    ws.send({"t": "create", "rid": rid, "max": 8, "props": props, "lobby": lobby,
                             "emptyTtl": 3600000, "alwaysNew": True})
                    stats["creates"] += 1
                    m = await ws.until(lambda m: m.get("t") == "joined", 5)
                    if m.get("t") == "joined":
                        stats["joined"] += 1
                        rid += 1
                        ws.send({"t": "leave", "rid": rid, "inactive": False})
                        await ws.until(lambda m: m.get("t") == "leftRoom", 5)
                    else:
                        count(stats["refused"], "%s: %s" % (m.get("code"), m.get("msg")))
                        await asyncio.sleep(0.05)
            except (Closed, asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError) as e:
                count(stats["connectRefused"], "closed: " + (str(e)[:60] or type(e).__name__))
                await asyncio.sleep(0.1)
            finally:
                ws.close()

    async def legit():
        n = 0
        while time.monotonic() < stop:
            n += 1
            await asyncio.sleep(0.5)
            t0 = time.monotonic()
            try:
                ws = await Ws.open(a.server, a.legit_source)
                ws.send(connect_msg("player-%d-%d" % (os.getpid(), n)),
                        {"t": "create", "rid": 1, "max": 2, "props": {"mode": 1}, "lobby": ["mode"]})
                stats["legitCreates"] += 1
                await ws.until(lambda m: m.get("t") == "connected", 5)
                m = await ws.until(lambda m: m.get("t") == "joined", 5)
                if m.get("t") == "joined":
                    stats["legitJoined"] += 1
                else:
                    count(stats["legitRefused"], "%s: %s" % (m.get("code"), m.get("msg")))
                ws.close()
            except Exception as e:
                count(stats["legitRefused"], type(e).__name__ + " " + str(e)[:60])
            stats["legitSlowestS"] = max(stats["legitSlowestS"], time.monotonic() - t0)

    async def watch():
        while time.monotonic() < stop + 1:
            try:
                _, text = await http_get(a.http, "/metrics", 2)
                stats["maxRooms"] = max(stats["maxRooms"], metric(text, "nexo_rooms") or 0)
                stats["maxConnections"] = max(stats["maxConnections"], metric(text, "nexo_connections") or 0)
                stats["limitRefusals"] = metric(text, "nexo_limit_refusals_total")
            except Exception:
                pass
            if a.server_pid:
                stats["maxRssMiB"] = max(stats["maxRssMiB"], rss_mib(a.server_pid) or 0)
            await asyncio.sleep(0.25)

    await asyncio.gather(watch(), *([] if a.no_legit else [legit()]), *(attacker(i) for i in range(a.connections)))
    stats.update(mode="fill", uid=a.uid or "guests", attackConnections=a.connections, keys=a.keys,
                 valueBytes=a.value_bytes, seconds=a.seconds)
    print(json.dumps(stats), flush=True)

# ---- probe: matchmaking and /healthz over time ----


async def probe(a):
    t0 = time.monotonic()
    stop = t0 + a.seconds

    def out(**kw):
        kw["at"] = round(time.monotonic() - t0, 3)
        print(json.dumps(kw), flush=True)

    async def asker(i, url):
        ws = None
        rid = 0
        while time.monotonic() < stop:
            try:
                if ws is None:
                    ws = await Ws.open(url)
                    ws.send(connect_msg("prober-%d-%d" % (os.getpid(), i)))
                    await ws.until(lambda m: m.get("t") == "connected", 5)
                rid += 1
                sent = time.monotonic()
                ws.send({"t": "joinRandom", "rid": rid, "expect": {"probe": "none-%d" % os.getpid()}, "max": 2})
                try:
                    m = await ws.until(lambda m: m.get("rid") == rid, 2.0)
                    out(kind="answer", node=i, rid=rid, code=m.get("code", m.get("t")), seconds=round(time.monotonic() - sent, 4))
                except asyncio.TimeoutError:
                    out(kind="noAnswer", node=i, rid=rid, sent=round(sent - t0, 3))
                    ws.close()
                    ws = None  # a late answer must not be taken for the next request's
                await asyncio.sleep(max(0.0, sent + 0.1 - time.monotonic()))
            except Exception as e:
                out(kind="transport", node=i, error=type(e).__name__ + " " + str(e)[:80])
                if ws:
                    ws.close()
                ws = None
                await asyncio.sleep(0.1)

    async def health(i, hp):
        last = None
        while time.monotonic() < stop:
            try:
                status, body = await http_get(hp, "/healthz", 1.0)
                now = "%d %s" % (status, body.strip())
            except Exception as e:
                now = "no answer: " + type(e).__name__
            if now != last:
                out(kind="healthz", node=i, status=now)
                last = now
            await asyncio.sleep(0.1)

    await asyncio.gather(*(asker(i, u) for i, u in enumerate(a.server)), *(health(i, h) for i, h in enumerate(a.http)))

# ---- fds: /metrics with every descriptor in use ----


async def fds(a):
    held, readers = [], []
    sources = a.source or [None]

    async def drain(ws):
        try:
            while True:
                await ws.recv()
        except Exception:
            pass
    refused_in_row = 0
    while refused_in_row < 20 and len(held) < a.max_sessions:
        try:
            ws = await Ws.open(a.server[0], sources[len(held) % len(sources)], timeout=2)
            ws.send(connect_msg("holder-%d-%d" % (os.getpid(), len(held))))
            held.append(ws)
            readers.append(asyncio.ensure_future(drain(ws)))  # answers the server's pings
            refused_in_row = 0
        except Exception:
            refused_in_row += 1
    # New sessions tried all along, as clients keep reconnecting, each storm a process of its own
    # (in this one they would take the event loop from the requests measured).
    storms = [subprocess.Popen([sys.executable, __file__, "storm", "--server", a.server[0], "--http", a.http[0]])
              for _ in range(a.storm)]
    await asyncio.sleep(1.0 if storms else 0)
    _, text = await http_get(a.http[0], "/metrics", 5)
    failures_before = metric(text, "nexo_accept_failures_total")
    answered, times, errors = 0, [], {}
    for _ in range(a.requests):
        t = time.monotonic()
        try:
            status, body = await http_get(a.http[0], "/metrics", 2.0)
            if status == 200 and "nexo_connections" in body:
                answered += 1
                times.append(time.monotonic() - t)
        except Exception as e:
            errors[type(e).__name__] = errors.get(type(e).__name__, 0) + 1
    _, text = await http_get(a.http[0], "/metrics", 5)
    failures_after = metric(text, "nexo_accept_failures_total")
    for t in storms:
        t.kill()
    # Still full? One more session must be refused.
    try:
        extra = await Ws.open(a.server[0], sources[0], timeout=2)
        extra.send(connect_msg("late"))
        await extra.until(lambda m: m.get("t") == "connected", 2)
        still_full = False
        extra.close()
    except Exception:
        still_full = True
    times.sort()
    print(json.dumps({"mode": "fds", "sessionsHeld": len(held), "stillFullAfter": still_full, "requests": a.requests,
                      "answered": answered, "errors": errors, "storm": a.storm,
                      "acceptFailuresDuring": failures_after - failures_before,
                      "medianMs": round(1000 * times[len(times) // 2], 2) if times else None,
                      "maxMs": round(1000 * times[-1], 2) if times else None}), flush=True)


async def storm(a):
    """Opens sessions and drops them, as fast as it can, until killed."""
    while True:
        try:
            ws = await Ws.open(a.server[0], timeout=2)
            ws.close()
        except Exception:
            await asyncio.sleep(0)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("mode", choices=["fill", "probe", "fds", "storm"])
    p.add_argument("--server", action="append", required=True)
    p.add_argument("--http", action="append", required=True)
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--uid", default="")
    p.add_argument("--guests", action="store_true")
    p.add_argument("--connections", type=int, default=100)
    p.add_argument("--keys", type=int, default=8)
    p.add_argument("--value-bytes", type=int, default=880)
    p.add_argument("--source", action="append")
    p.add_argument("--legit-source", default=None)
    p.add_argument("--no-legit", action="store_true", help="fill: no legitimate player in this process")
    p.add_argument("--server-pid", type=int, default=0)
    p.add_argument("--requests", type=int, default=100)
    p.add_argument("--storm", type=int, default=0, help="fds: processes that keep opening sessions meanwhile")
    p.add_argument("--max-sessions", type=int, default=1 << 20)
    a = p.parse_args()
    if a.mode == "fill":
        a.server, a.http = a.server[0], a.http[0]
        a.source = a.source[0] if a.source else None
        if not a.uid and not a.guests:
            p.error("fill needs --uid or --guests")
    asyncio.run({"fill": fill, "probe": probe, "fds": fds, "storm": storm}[a.mode](a))
    sys.stdout.flush()
    os._exit(0)  # not waiting for the sockets' tasks to wind down


if __name__ == "__main__":
    main()
