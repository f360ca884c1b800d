// The page without the network: a first visit leaves the game's files with the service worker
// (sw.js); then nexo-server, which served the page and its rooms, is gone, and the next visit still
// starts, a level is played to a win, and the duel says that it needs a connection ("No
// connection").
//
//   node OfflineTest.mjs RELEASE_TREE WEB_PAGE_DIR OUT_DIR
import { Browser } from "./Browser.mjs";
import { Checks, pageDriver, requireWebTree, startServer } from "./Support.mjs";

const [releaseTree, pageDir, outDir] = process.argv.slice(2);
requireWebTree(pageDir, outDir);
const checks = new Checks();
const check = checks.check.bind(checks);
const { server, base, wsPort } = await startServer(releaseTree, pageDir);
const gameManager = { component: "GameManager" };
const get = (target, field) => ({ cmd: "get", target, field });
function require(answer, what) {
  if (!answer.ok) throw new Error(`${what}: ${JSON.stringify(answer)}`);
  return answer;
}

let browser;
try {
  browser = await Browser.start({ width: 1280, height: 720 });
  const url = `${base}/?drive=1&seed=21&room.port=${wsPort}`;
  await browser.navigate(url);
  await browser.waitFor("window.zarvello.offlineReady", "the service worker keeping the page's files", 30000);
  const manifest = await (await fetch(`${base}/manifest.webmanifest`)).json();
  check(manifest.icons.length >= 2 && manifest.start_url, "the page has a manifest with icons");
  for (const icon of manifest.icons) {
    const response = await fetch(new URL(icon.src, `${base}/`));
    check(response.status === 200 && response.headers.get("content-type").startsWith("image/png"), `the icon ${icon.src} is served`);
  }

  // The network goes: nothing answers at the page's host any more.
  server.kill("SIGKILL");
  await new Promise((resolve) => server.once("exit", resolve));
  check((await fetch(base).then(() => "answered", () => "refused")) === "refused", "nexo-server is gone");

  await browser.navigate(url);
  await browser.waitFor("window.zarvello.driven", "the page without the network");
  const drive = pageDriver(browser);
  require(await drive({ cmd: "until", scene: "MenuScene", timeout: 30 }), "the menu without the network");
  check(true, "the second visit started without the network");

  // Level 1 to a win (the driver's drags: the real events are LevelTest's).
  require(await drive({ cmd: "click", path: "/Canvas/Home/Play" }), "Play");
  await drive({ cmd: "advance", seconds: 0.5 });
  require(await drive({ cmd: "click", path: "/Canvas/LevelSelection/Viewport/Levels/0" }), "level 1");
  require(await drive({ cmd: "until", scene: "SinglePlayer", timeout: 5 }), "the level without the network");
  await drive({ cmd: "advance", frames: 2 });
  const card = (await drive(get(gameManager, "currentCard"))).value;
  const id = (await drive(get({ component: "CardsInventory" }, `cardsInventoryItems.${card}.id`))).value;
  const table = (await drive(get(gameManager, "isVerticalCard"))).value ? "CupsOnTheTableVertical" : "CupsOnTheTableHorizontal";
  for (let i = 0; i < id.length; ++i) {
    const from = (await drive({ cmd: "find", name: id[i], component: "DragHandler" })).objects[0].path;
    require(await drive({ cmd: "drag", from, to: `/Canvas/InGameUi/Board/${table}/Slot${i + 1}` }), `cup ${id[i]}`);
  }
  check((await drive({ cmd: "until", path: "/Canvas/LevelCompleted", active: true, timeout: 5 })).ok, "a level played to a win without the network");

  // The duel: its lobby cannot reach the rooms and says so.
  await browser.navigate(url);
  await browser.waitFor("window.zarvello.driven", "the page again");
  require(await drive({ cmd: "until", scene: "MenuScene", timeout: 30 }), "the menu again");
  require(await drive({ cmd: "click", path: "/Canvas/Home/Duel" }), "Duel");
  require(await drive({ cmd: "until", scene: "MultiPlayerLobby", timeout: 10 }), "the lobby");
  const panel = (await drive({ cmd: "find", name: "ReconnectPanel" })).objects;
  if (panel.length !== 1) throw new Error("the lobby has no ReconnectPanel");
  const shown = await drive({ cmd: "until", path: panel[0].path, active: true, timeout: 20 });
  const title = await drive(get({ path: `${panel[0].path}/Panel/Title`, component: "Text" }, "text"));
  check(shown.ok && title.value === "No connection", `the duel says it needs a connection ("${title.value}")`);
  const errors = browser.console.filter((line) => line.startsWith("exception"));
  check(errors.length === 0, `no exception in the page${errors.length ? ": " + errors.join("; ") : ""}`);
} catch (error) {
  check(false, error.message);
  if (browser) console.log(`the page's console:\n  ${browser.console.slice(-30).join("\n  ")}`);
} finally {
  checks.print();
  if (browser) browser.close();
}
process.exit(process.exitCode ?? 0);
