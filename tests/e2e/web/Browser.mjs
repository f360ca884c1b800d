// A small DevTools-protocol client for the browser tests: starts Debian's chromium headless with the
// protocol on a pipe (--remote-debugging-pipe: JSON messages separated by NUL bytes on file
// descriptors 3 and 4, so no WebSocket library is needed), opens one page, and offers the few calls
// the tests make. Chromium that cannot start is an error that says so, never a skipped test.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const candidates = [process.env.ZV_CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"].filter(Boolean);

export class Browser {
  // profile: a browser profile folder to use again (a restart after a kill); else a new one.
  static async start({ width = 1280, height = 720, timeoutMs = 30000, profile = undefined } = {}) {
    const binary = candidates.find((path) => existsSync(path));
    if (!binary)
      throw new Error(`CHROMIUM IS MISSING: none of ${candidates.join(", ")} exists (scripts/web-deps installs chromium)`);
    profile = profile ?? mkdtempSync(join(tmpdir(), "zv-chromium-"));
    const args = [
      "--headless=new", "--remote-debugging-pipe", `--user-data-dir=${profile}`, "--no-first-run",
      "--no-default-browser-check", "--disable-background-networking", "--disable-extensions",
      "--disable-sync", "--mute-audio", "--hide-scrollbars", `--window-size=${width},${height}`,
      // The software GL of headless chromium, the same on every machine.
      "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
      // root (CI containers) cannot use chromium's sandbox.
      ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
      "about:blank",
    ];
    const child = spawn(binary, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    // A browser that is gone fails its calls (below); the pipe's own error says nothing more.
    child.stdio[3].on("error", () => {});
    const browser = new Browser(child, profile);
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr = (stderr + chunk).slice(-4000)));
    const exited = new Promise((_, reject) =>
      child.once("exit", (code, signal) =>
        reject(new Error(`CHROMIUM COULD NOT START (exit ${code ?? signal}): ${stderr.trim() || "no output"}`))));
    const started = (async () => {
      await browser.send("Target.setDiscoverTargets", { discover: true });
      const { targetInfos } = await browser.send("Target.getTargets");
      let page = targetInfos.find((t) => t.type === "page");
      if (!page) page = { targetId: (await browser.send("Target.createTarget", { url: "about:blank" })).targetId };
      const { sessionId } = await browser.send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
      browser.session = sessionId;
      await browser.page("Page.enable");
      await browser.page("Runtime.enable");
      return browser;
    })();
    let timer;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`CHROMIUM DID NOT ANSWER within ${timeoutMs} ms: ${stderr.trim()}`)), timeoutMs);
    });
    try {
      return await Promise.race([started, exited, timeout]);
    } catch (error) {
      browser.close();
      throw error;
    } finally {
      clearTimeout(timer);
    }
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.console = [];
    let buffered = Buffer.alloc(0);
    child.stdio[4].on("data", (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      for (let end = buffered.indexOf(0); end >= 0; end = buffered.indexOf(0)) {
        const message = JSON.parse(buffered.subarray(0, end).toString("utf8"));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
    child.once("exit", () => {
      for (const { reject, method } of this.waiting.values()) reject(new Error(`chromium exited during ${method}`));
      this.waiting.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const call = this.waiting.get(message.id);
      if (!call) return;
      this.waiting.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
      return;
    }
    if (message.method === "Runtime.consoleAPICalled")
      this.console.push(message.params.args.map((a) => a.value ?? a.description ?? "").join(" "));
    if (message.method === "Runtime.exceptionThrown")
      this.console.push("exception: " + (message.params.exceptionDetails.exception?.description ?? message.params.exceptionDetails.text));
    for (const listener of this.listeners) listener(message);
  }

  // A call to the browser (sessionId undefined) or to the page.
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params, ...(sessionId ? { sessionId } : {}) };
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + "\0");
    });
  }

  page(method, params = {}) {
    return this.send(method, params, this.session);
  }

  // The value of a JavaScript expression in the page (promises awaited).
  async evaluate(expression) {
    const result = await this.page("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails)
      throw new Error(`in the page: ${result.exceptionDetails.exception?.description ?? result.exceptionDetails.text}`);
    return result.result.value;
  }

  // Polls expression until it is truthy; the error names what was awaited and the page's console.
  async waitFor(expression, what, timeoutMs = 60000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > end)
        throw new Error(`${what} did not happen within ${timeoutMs} ms; the page's console:\n  ${this.console.slice(-30).join("\n  ")}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  async navigate(url) {
    const loaded = new Promise((resolve) => {
      const listener = (message) => {
        if (message.method === "Page.loadEventFired" && message.sessionId === this.session) {
          this.listeners.splice(this.listeners.indexOf(listener), 1);
          resolve();
        }
      };
      this.listeners.push(listener);
    });
    const result = await this.page("Page.navigate", { url });
    if (result.errorText) throw new Error(`cannot open ${url}: ${result.errorText}`);
    await loaded;
  }

  // A PNG of the page's viewport (what the player sees), as a Buffer.
  async screenshot() {
    const { data } = await this.page("Page.captureScreenshot", { format: "png" });
    return Buffer.from(data, "base64");
  }

  // Kills the browser (no chance to finish anything); keepProfile leaves its profile folder for the
  // next start.
  close({ keepProfile = false } = {}) {
    try {
      this.child.kill("SIGKILL");
    } catch {}
    if (keepProfile) return;
    try {
      rmSync(this.profile, { recursive: true, force: true });
    } catch {}
  }
}
