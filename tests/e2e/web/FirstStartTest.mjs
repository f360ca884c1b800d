// The browser page's first start, in Debian's headless chromium: nexo-server serves the web tree
// (--web-root) with the right types; a fresh browser profile reaches the menu; the menu in the
// canvas matches the desktop's offscreen screenshot of the same start (same seed, 1920x1080) within
// the bound below; the profile the page saved is in IndexedDB and a reload starts from it; the menu's
// Duel button, clicked with real pointer events, opens the lobby, which reaches the same
// nexo-server's rooms over the browser's WebSocket.
//
//   node FirstStartTest.mjs RELEASE_TREE WEB_PAGE_DIR OUT_DIR
// A missing web tree skips (exit 77) unless ZV_WEB_REQUIRED=1 (scripts/test sets it), which makes it a
// failure. Chromium that cannot start is always a failure, said in capitals.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync, rmSync, mkdtempSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { Browser } from "./Browser.mjs";

const [releaseTree, pageDir, outDir] = process.argv.slice(2);
// Root-mean-square difference of the two menus, as a fraction of full scale (ImageMagick's
// normalised RMSE). Measured: 0.061 between the two (the page has no colour emoji font, so the avatar
// is the drawn face; the guest's number differs; the bouncing buttons are in another phase; text
// antialiasing differs), 0.047 with the profile panel left out of both; against it, the desktop menu
// shifted by 20 pixels is 0.17, the page without its profile panel 0.15, an empty background 0.34.
const maxMenuDifference = 0.08;

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}

if (!existsSync(join(pageDir, "index.html"))) {
  const message = `THE WEB TREE IS NOT BUILT: ${pageDir}/index.html is missing (scripts/build web builds it)`;
  if (process.env.ZV_WEB_REQUIRED === "1") fail(message);
  console.error(`SKIPPED: ${message}`);
  process.exit(77);
}
mkdirSync(outDir, { recursive: true });

// nexo-server with the page on a free loopback port; its first line names the ports.
function startServer() {
  const server = spawn(join(releaseTree, "nexo/server/nexo-server"),
    // The page's rooms are on the host that served it, at room.port (the address below names it).
    ["--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", "--web-root", pageDir], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (chunk) => {
      out += chunk;
      const match = /ready port=(\d+) http=(\d+)/.exec(out);
      if (match) resolve({ server, wsPort: Number(match[1]), http: Number(match[2]) });
    });
    server.once("exit", (code) => reject(new Error(`nexo-server ended (${code}) before it was ready: ${out}`)));
  });
}

const checks = [];
function check(ok, what) {
  checks.push(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) process.exitCode = 1;
}

const { server, wsPort, http } = await startServer();
// However the test ends, the server goes with it.
process.on("exit", () => server.kill("SIGKILL"));
let browser;
try {
  const base = `http://127.0.0.1:${http}`;
  // The types a browser insists on: a .wasm that is not application/wasm cannot be streamed.
  for (const [path, type] of [["/", "text/html"], ["/index.js", "text/javascript"], ["/index.wasm", "application/wasm"]]) {
    const response = await fetch(base + path);
    check(response.status === 200 && (response.headers.get("content-type") || "").startsWith(type),
      `${path} is served as ${type} (got ${response.status} ${response.headers.get("content-type")})`);
  }

  // The precompressed form to a client that takes gzip (node's fetch asks for it and unpacks it).
  const packed = await fetch(base + "/index.wasm", { headers: { "accept-encoding": "gzip" } });
  check(packed.headers.get("content-encoding") === "gzip", `/index.wasm goes out gzip-compressed (got ${packed.headers.get("content-encoding")})`);
  const wasm = new Uint8Array(await packed.arrayBuffer());
  check(wasm[0] === 0 && wasm[1] === 0x61 && wasm[2] === 0x73 && wasm[3] === 0x6d, "the unpacked /index.wasm is a WebAssembly module");

  browser = await Browser.start({ width: 1920, height: 1080 });
  await browser.page("Emulation.setDeviceMetricsOverride", { width: 1920, height: 1080, deviceScaleFactor: 1, mobile: false });
  const url = `${base}/?seed=5&window.width=1920&window.height=1080&room.port=${wsPort}`;
  await browser.navigate(url);
  const menuAt = await browser.waitFor("window.zarvello.firstFrames.MenuScene", "the menu's first frame");
  console.log(`first visit: the menu's first frame ${Math.round(menuAt)} ms after the page started`);
  // As the desktop's --screenshot does: 30 frames of the menu, then the picture.
  await browser.waitFor(`window.zarvello.scene === "MenuScene" && window.zarvello.frames >= ${
    await browser.evaluate("window.zarvello.frames")} + 30`, "30 frames of the menu");
  const webShot = join(outDir, "web-menu.png");
  writeFileSync(webShot, await browser.screenshot());

  // The desktop game's offscreen picture of the same first start.
  const data = mkdtempSync(join(tmpdir(), "zv-web-desktop-"));
  const desktopShot = join(outDir, "desktop-menu.png");
  execFileSync(join(releaseTree, "app/zarvello"), ["--headless", "--screenshot", desktopShot, "--data-dir", data, "--seed", "5"],
    { stdio: "inherit", timeout: 120000 });
  rmSync(data, { recursive: true, force: true });
  let metric;
  try {
    metric = execFileSync("compare", ["-metric", "RMSE", desktopShot, webShot, join(outDir, "menu-difference.png")],
      { stdio: ["ignore", "pipe", "pipe"] }).toString();
  } catch (error) {
    // compare exits 1 when the pictures differ at all; the figure is on stderr either way.
    if (error.status !== 1) throw error;
    metric = error.stderr.toString();
  }
  const difference = Number((/\(([0-9.e+-]+)\)/.exec(metric) || [])[1]);
  check(Number.isFinite(difference) && difference <= maxMenuDifference,
    `the menu in the browser against the desktop's: RMSE ${difference} of full scale (bound ${maxMenuDifference}; ` +
    `pictures and their difference in ${outDir})`);

  // The profile the first start saved, as one record in IndexedDB, and a reload that reads it back.
  check(await browser.evaluate("Module.zvPrefsIdle()"), "the page's profile writes completed");
  const readStored = `new Promise((resolve, reject) => {
      const open = indexedDB.open("zarvello", 1);
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const get = open.result.transaction("prefs", "readonly").objectStore("prefs").get("profile");
        get.onsuccess = () => { const text = get.result; open.result.close(); resolve(text || ""); };
        get.onerror = () => reject(get.error);
      };
    })`;
  const stored = await browser.evaluate(readStored);
  let values = {};
  try {
    values = JSON.parse(stored).values;
  } catch {}
  check(Object.keys(values).length > 0, `the first start saved its profile (${Object.keys(values).length} keys)`);
  await browser.waitFor("window.zarvello.offlineReady", "the service worker keeping the page's files", 30000);
  await browser.navigate(url);
  const reloadMenuAt = await browser.waitFor("window.zarvello.firstFrames.MenuScene", "the menu after a reload");
  console.log(`second visit (the files from the service worker): the menu's first frame ${Math.round(reloadMenuAt)} ms after the page started`);
  check(await browser.evaluate("Module.zvPrefsIdle()"), "the reloaded page's profile writes completed");
  const again = JSON.parse((await browser.evaluate(readStored)) || "{}").values || {};
  const kept = Object.keys(values).filter((key) => JSON.stringify(again[key]) === JSON.stringify(values[key]));
  const changed = Object.keys(values).filter((key) => !kept.includes(key));
  console.log(`after the reload ${kept.length} of ${Object.keys(values).length} keys kept their values; changed: ${changed.join(", ") || "none"}`);
  for (const key of ["PlayerName", "playerName", "UserName", "guestName"].filter((k) => k in values))
    check(again[key] === values[key], `the reload kept ${key} = ${JSON.stringify(values[key])}`);
  check(kept.length > 0, "the reloaded page started from the saved profile");
  // The Duel button (where the desktop's menu has it, at 1920x1080) with real pointer events.
  const connections = async () =>
    Number((/^nexo_connections_total (\d+)/m.exec(await (await fetch(base + "/metrics")).text()) || [])[1]);
  const before = await connections();
  for (const type of ["mouseMoved", "mousePressed", "mouseReleased"])
    await browser.page("Input.dispatchMouseEvent", { type, x: 959, y: 761, button: "left", clickCount: 1 });
  await browser.waitFor(`window.zarvello.scene === "MultiPlayerLobby"`, "the duel lobby after a click on Duel", 20000);
  let reached = false;
  for (const end = Date.now() + 20000; !reached && Date.now() < end; await new Promise((r) => setTimeout(r, 100)))
    reached = (await connections()) > before;
  check(reached, `the lobby reached nexo-server's rooms over the browser's WebSocket (ws://127.0.0.1:${wsPort}/)`);
  const errors = browser.console.filter((line) => line.startsWith("exception"));
  check(errors.length === 0, `no exception in the page${errors.length ? ": " + errors.join("; ") : ""}`);
} catch (error) {
  check(false, error.message);
} finally {
  browser?.close();
  server.kill("SIGTERM");
}
console.log(checks.join("\n"));
// The browser's pipes may hold the event loop open after a failed start.
process.exit(process.exitCode ?? 0);
