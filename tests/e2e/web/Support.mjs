// What the browser tests share: the web tree's presence check, nexo-server serving the page and its
// rooms on loopback, a list of checks printed at the end, and a desktop zarvello under the headless
// driver (docs/driver.md) as a second player.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { createInterface } from "node:readline";

export function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}

// A missing web tree skips (exit 77) unless ZV_WEB_REQUIRED=1 (scripts/test sets it), which makes it
// a failure.
export function requireWebTree(pageDir, outDir) {
  if (!existsSync(join(pageDir, "index.html"))) {
    const message = `THE WEB TREE IS NOT BUILT: ${pageDir}/index.html is missing (scripts/build web builds it)`;
    if (process.env.ZV_WEB_REQUIRED === "1") fail(message);
    console.error(`SKIPPED: ${message}`);
    process.exit(77);
  }
  mkdirSync(outDir, { recursive: true });
}

// nexo-server with the page on free loopback ports; its first line names them. It goes when the
// test's process does.
export function startServer(releaseTree, pageDir, extra = []) {
  const server = spawn(join(releaseTree, "nexo/server/nexo-server"),
    ["--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", "--web-root", pageDir, ...extra],
    { stdio: ["ignore", "pipe", "inherit"] });
  process.on("exit", () => server.kill("SIGKILL"));
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const match = /ready port=(\d+) http=(\d+)/.exec(out);
      if (match)
        resolve({ server, wsPort: Number(match[1]), http: Number(match[2]), base: `http://127.0.0.1:${match[2]}`,
          roomUrl: `ws://127.0.0.1:${match[1]}/` });
    });
    server.once("exit", (code) => reject(new Error(`nexo-server ended (${code}) before it was ready: ${out}`)));
  });
}

// Checks, each printed with its outcome at the end; a failed one fails the test.
export class Checks {
  constructor() {
    this.lines = [];
  }
  check(ok, what) {
    this.lines.push(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) process.exitCode = 1;
    return ok;
  }
  print() {
    for (const line of this.lines) console.log(line);
  }
}

// The page's driver: window.zarvello.drive in a page opened with drive=1.
export function pageDriver(browser) {
  return (request) => browser.evaluate(`window.zarvello.drive(${JSON.stringify(JSON.stringify(request))})`);
}

// zarvello --headless --drive --realtime with a data folder of its own; send() answers one request.
export class DesktopGame {
  constructor(releaseTree, args) {
    this.dir = mkdtempSync(join(tmpdir(), `zv-desktop-${process.pid}-`));
    this.child = spawn(join(releaseTree, "app/zarvello"),
      ["--headless", "--drive", "--realtime", "--data-dir", this.dir, ...args], { stdio: ["pipe", "pipe", "inherit"] });
    this.answers = [];
    this.waiting = [];
    createInterface({ input: this.child.stdout }).on("line", (line) => {
      const answer = JSON.parse(line);
      const next = this.waiting.shift();
      if (next) next(answer);
      else this.answers.push(answer);
    });
    this.exited = new Promise((resolve) => this.child.once("exit", resolve));
    process.on("exit", () => this.close());
  }
  send(request) {
    return new Promise((resolve, reject) => {
      this.waiting.push(resolve);
      this.exited.then((code) => reject(new Error(`the desktop game ended (${code}) before answering ${JSON.stringify(request)}`)));
      this.child.stdin.write(JSON.stringify(request) + "\n");
    });
  }
  close() {
    try {
      this.child.kill("SIGKILL");
    } catch {}
    try {
      rmSync(this.dir, { recursive: true, force: true });
    } catch {}
  }
}
