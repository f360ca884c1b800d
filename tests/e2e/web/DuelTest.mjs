// A duel between the browser page and a desktop zarvello over one nexo-server on loopback: the
// page (in headless chromium, its rooms over the browser's WebSocket at the address of the host
// that served it) and the desktop game (the headless driver) both go from the menu through the
// lobby into the same duel; every card is the same on both screens; both solve it and press the
// buzzer in the same moment, and exactly one claim wins it, both screens agreeing on whose. Both are
// driven by the same requests (docs/driver.md): the page through window.zarvello.drive.
//
//   node DuelTest.mjs RELEASE_TREE WEB_PAGE_DIR OUT_DIR
import { Browser } from "./Browser.mjs";
import { Checks, DesktopGame, pageDriver, requireWebTree, startServer } from "./Support.mjs";

const [releaseTree, pageDir, outDir] = process.argv.slice(2);
requireWebTree(pageDir, outDir);

const checks = new Checks();
const check = checks.check.bind(checks);
const { base, wsPort, roomUrl } = await startServer(releaseTree, pageDir);
const buzzer = "/Canvas/GameUi/Buzzer";
const board = { component: "MultiplayerGameManager" };
const controller = { component: "MultiplayerGameplayScript" };
const get = (target, field) => ({ cmd: "get", target, field });

let browser, desktop;
try {
  desktop = new DesktopGame(releaseTree, ["--room-url", roomUrl, "--seed", "2"]);
  browser = await Browser.start({ width: 1280, height: 720 });
  // No room address in the page's settings: the page finds the rooms on the host that served it,
  // at room.port.
  await browser.navigate(`${base}/?drive=1&seed=1&room.port=${wsPort}`);
  await browser.waitFor("window.zarvello.driven", "the page's driver");
  const page = pageDriver(browser);
  const both = async (request, toDesktop = request) => {
    const [p, d] = await Promise.all([page(request), desktop.send(toDesktop)]);
    return { page: p, desktop: d };
  };
  const require = (answer, what) => {
    if (!answer.ok) throw new Error(`${what}: ${JSON.stringify(answer)}`);
    return answer;
  };

  const menu = await both({ cmd: "until", scene: "MenuScene", timeout: 30 });
  require(menu.page, "the page's menu");
  require(menu.desktop, "the desktop's menu");
  await both({ cmd: "click", path: "/Canvas/Home/Duel" });
  const stakes = await both({ cmd: "until", path: "/Canvas/GamePanel/MatchSelection", active: true, timeout: 20 });
  require(stakes.page, "the page's stakes");
  require(stakes.desktop, "the desktop's stakes");
  // The page picks the first stake a second before the desktop: it makes the room, the desktop
  // finds it.
  require(await page({ cmd: "click", path: "/Canvas/GamePanel/MatchSelection/Stakes/0/Play" }), "the page's stake");
  await page({ cmd: "advance", seconds: 1 });
  require(await desktop.send({ cmd: "click", path: "/Canvas/GamePanel/MatchSelection/Stakes/0/Play" }), "the desktop's stake");
  const duel = await both({ cmd: "until", scene: "MultiPlayerGamePlay", timeout: 30 });
  require(duel.page, "the page in the duel");
  require(duel.desktop, "the desktop in the duel");
  check((await page(get({ static: "PlayerInfo" }, "isBotModeActive"))).value === false, "the page duels the desktop player, not the bot");
  const pageRoom = (await page({ cmd: "room" })).room;
  const desktopRoom = (await desktop.send({ cmd: "room" })).room;
  check(pageRoom.inRoom && desktopRoom.inRoom && pageRoom.name === desktopRoom.name,
    `both in one room (page: ${pageRoom.name}, desktop: ${desktopRoom.name})`);

  const cards = (await page(get({ static: "PlayerInfo" }, "multPlayerTotalRings"))).value;
  check(cards > 0, `the match has ${cards} cards`);
  for (let round = 1; round <= cards; ++round) {
    const up = await both({ cmd: "until", path: buzzer, active: true, timeout: 15 });
    require(up.page, `the page's buzzer, card ${round}`);
    require(up.desktop, `the desktop's buzzer, card ${round}`);
    const shown = await both(get(board, "currentCard"));
    check(shown.page.value === shown.desktop.value && shown.page.value !== undefined,
      `card ${round}: the same card on both screens (page ${shown.page.value}, desktop ${shown.desktop.value})`);
    if (round === 1) {
      const picture = await page({ cmd: "screenshot" });
      check(picture.ok && picture.png.length > 1000, "the page's driver answers the canvas's picture of the duel");
    }
    await both({ cmd: "call", target: board, method: "autoFillCardPowerUp", args: [] });
    await both({ cmd: "click", path: buzzer });
    await both({ cmd: "advance", seconds: 0.5 });
    const local = await both(get(controller, "localClaims"));
    const remote = await both(get(controller, "remoteClaims"));
    check(local.page.value + local.desktop.value === round, `card ${round}: exactly one claim won it (page ${local.page.value}, desktop ${local.desktop.value} in all)`);
    check(local.page.value === remote.desktop.value && local.desktop.value === remote.page.value,
      `card ${round}: both screens agree whose it was`);
  }
  await both({ cmd: "advance", seconds: 4 });
  const ended = await both(get(controller, "isGameEnded"));
  check(ended.page.value === true && ended.desktop.value === true, "the match ended on both screens");
  const errors = browser.console.filter((line) => line.startsWith("exception"));
  check(errors.length === 0, `no exception in the page${errors.length ? ": " + errors.join("; ") : ""}`);
} catch (error) {
  check(false, error.message);
  if (browser) console.log(`the page's console:\n  ${browser.console.slice(-40).join("\n  ")}`);
} finally {
  checks.print();
  if (browser) browser.close();
  if (desktop) desktop.close();
}
process.exit(process.exitCode ?? 0);
