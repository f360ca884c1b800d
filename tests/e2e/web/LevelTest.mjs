// Level 1 to a win in the browser page, the cups dragged with real input events sent to the canvas
// (DevTools' Input domain, so they go through the browser's event path, SDL's handlers and the
// game's input as a player's do): once with the mouse in a window of 1280x720 resized to 1000x760, once with touches in a
// phone's viewport (390x844 portrait, pixel ratio 3, touch), where one drag also has a second
// finger put down and lifted in its middle, which must change nothing. Around it: the canvas fills
// the window at the device's pixel ratio and follows a resize; the browser's back button is the back
// key (it pauses the level and again resumes it) and leaves the page where it is; the win is in the
// profile, which a reload keeps, and a tab killed in the middle of a save comes back with the
// previous profile or the new one, never a mix.
//
//   node LevelTest.mjs RELEASE_TREE WEB_PAGE_DIR OUT_DIR
import { Browser } from "./Browser.mjs";
import { Checks, pageDriver, requireWebTree, startServer } from "./Support.mjs";

const [releaseTree, pageDir, outDir] = process.argv.slice(2);
requireWebTree(pageDir, outDir);
const checks = new Checks();
const check = checks.check.bind(checks);
const { base } = await startServer(releaseTree, pageDir);
const gameManager = { component: "GameManager" };
const get = (target, field) => ({ cmd: "get", target, field });

function require(answer, what) {
  if (!answer.ok) throw new Error(`${what}: ${JSON.stringify(answer)}`);
  return answer;
}

// Where a point of the game's reference canvas (1920x1080, rects from the driver) is on the page:
// the picture is letterboxed into the canvas, which is the whole window.
async function pagePoint(browser, x, y) {
  const box = await browser.evaluate(`(() => { const r = document.getElementById("canvas").getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height }; })()`);
  const scale = Math.min(box.width / 1920, box.height / 1080);
  return { x: box.left + (box.width - 1920 * scale) / 2 + x * scale, y: box.top + (box.height - 1080 * scale) / 2 + y * scale };
}

const centre = (rect) => ({ x: rect.x + rect.w / 2, y: rect.y + rect.h / 2 });

// One drag with real events, each in a frame of its own (the driver runs one frame between them).
async function drag(browser, drive, from, to, touch, secondFinger) {
  const a = await pagePoint(browser, from.x, from.y), b = await pagePoint(browser, to.x, to.y);
  const steps = 8;
  const at = (i) => ({ x: a.x + ((b.x - a.x) * i) / steps, y: a.y + ((b.y - a.y) * i) / steps });
  const other = await pagePoint(browser, 1700, 150);
  for (let i = 0; i <= steps + 1; ++i) {
    const p = at(Math.min(i, steps));
    if (touch) {
      // The active points (DevTools makes the changes among them into touch events): the second
      // finger is down from step 3 to step 5 and lifted at step 6.
      const points = [{ x: p.x, y: p.y, id: 1 }];
      if (secondFinger && i >= 3 && i <= 5) points.push({ x: other.x, y: other.y, id: 2 });
      const type = i === 0 || (secondFinger && i === 3) ? "touchStart" : i === steps + 1 ? "touchEnd" : "touchMove";
      await browser.page("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : points });
    } else {
      const type = i === 0 ? "mousePressed" : i === steps + 1 ? "mouseReleased" : "mouseMoved";
      if (i === 0) await browser.page("Input.dispatchMouseEvent", { type: "mouseMoved", x: p.x, y: p.y });
      await browser.page("Input.dispatchMouseEvent", { type, x: p.x, y: p.y, button: "left", buttons: type === "mouseReleased" ? 0 : 1, clickCount: 1 });
    }
    await drive({ cmd: "advance", frames: 1 });
  }
}

async function playLevelOne({ name, width, height, ratio, touch }) {
  const browser = await Browser.start({ width, height });
  try {
    await browser.page("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: ratio, mobile: touch });
    if (touch) await browser.page("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
    await browser.navigate(`${base}/?drive=1&seed=21`);
    await browser.waitFor("window.zarvello.driven", `${name}: the page's driver`);
    const drive = pageDriver(browser);
    require(await drive({ cmd: "until", scene: "MenuScene", timeout: 30 }), `${name}: the menu`);
    const canvas = await browser.evaluate(`(() => { const c = document.getElementById("canvas");
      return { width: c.width, height: c.height, css: [c.clientWidth, c.clientHeight], window: [innerWidth, innerHeight], ratio: devicePixelRatio }; })()`);
    check(canvas.css[0] === canvas.window[0] && canvas.css[1] === canvas.window[1],
      `${name}: the canvas fills the window (${canvas.css.join("x")} in ${canvas.window.join("x")})`);
    check(Math.abs(canvas.width - canvas.window[0] * canvas.ratio) <= 1 && Math.abs(canvas.height - canvas.window[1] * canvas.ratio) <= 1,
      `${name}: the canvas draws at the pixel ratio ${canvas.ratio} (${canvas.width}x${canvas.height})`);

    if (!touch) {
      // A resized window: the canvas follows it, and so does the game's picture (a button's centre
      // is where the letterbox puts it, so the click below lands).
      await browser.page("Emulation.setDeviceMetricsOverride", { width: 1000, height: 760, deviceScaleFactor: 2, mobile: false });
      // The browser's resize event comes when it comes (a loaded machine: later than a few frames).
      await browser.waitFor(`document.getElementById("canvas").width !== ${canvas.width}`, `${name}: the canvas resized`, 20000).catch(() => {});
      await drive({ cmd: "advance", frames: 3 });
      const resized = await browser.evaluate(`(() => { const c = document.getElementById("canvas"); return [c.width, c.height]; })()`);
      check(resized[0] === 2000 && resized[1] === 1520, `${name}: the canvas followed a resize to 1000x760 at 2x (${resized.join("x")})`);
    }
    require(await drive({ cmd: "click", path: "/Canvas/Home/Play" }), `${name}: Play`);
    await drive({ cmd: "advance", seconds: 0.5 });
    require(await drive({ cmd: "click", path: "/Canvas/LevelSelection/Viewport/Levels/0" }), `${name}: level 1`);
    require(await drive({ cmd: "until", scene: "SinglePlayer", timeout: 5 }), `${name}: the level`);
    await drive({ cmd: "advance", frames: 2 });

    // The browser's back button: the back key pauses the level, and a second one resumes it; the
    // page stays.
    const address = await browser.evaluate("location.href");
    await browser.evaluate("history.back()");
    await browser.waitFor("window.zarvello.backs >= 1", `${name}: the page seeing the back button`, 20000);
    await drive({ cmd: "advance", frames: 2 });
    check((await drive(get(gameManager, "isGamePaused"))).value === true, `${name}: the back button paused the level`);
    await browser.evaluate("history.back()");
    await browser.waitFor("window.zarvello.backs >= 2", `${name}: the page seeing the second back`, 20000);
    await drive({ cmd: "advance", frames: 2 });
    check((await drive(get(gameManager, "isGamePaused"))).value === false, `${name}: a second back resumed it`);
    check((await browser.evaluate("location.href")) === address, `${name}: the page stayed where it was`);

    const card = (await drive(get(gameManager, "currentCard"))).value;
    const id = (await drive(get({ component: "CardsInventory" }, `cardsInventoryItems.${card}.id`))).value;
    const vertical = (await drive(get(gameManager, "isVerticalCard"))).value;
    const table = vertical ? "CupsOnTheTableVertical" : "CupsOnTheTableHorizontal";
    for (let i = 0; i < id.length; ++i) {
      const from = (await drive({ cmd: "find", name: id[i], component: "DragHandler" })).objects;
      const to = (await drive({ cmd: "find", path: `/Canvas/InGameUi/Board/${table}/Slot${i + 1}` })).objects;
      if (from.length !== 1 || to.length !== 1) throw new Error(`${name}: cup ${id[i]} or slot ${i + 1} not found`);
      await drag(browser, drive, centre(from[0].rect), centre(to[0].rect), touch, touch && i === 1);
    }
    await drive({ cmd: "advance", frames: 1 });
    check((await drive(get(gameManager, "cardCount"))).value === 1, `${name}: the dragged cups matched the card (id ${id})`);
    const won = await drive({ cmd: "until", path: "/Canvas/LevelCompleted", active: true, timeout: 5 });
    check(won.ok, `${name}: level 1 won`);
    const picture = await drive({ cmd: "screenshot" });
    check(picture.ok && picture.png.length > 1000, `${name}: the canvas's picture of the win`);
    const prefs = (await drive({ cmd: "prefs" })).prefs;
    check(prefs["Level 0"] > 0 && prefs.unlockedLevels1 === 1, `${name}: the win is in the profile (stars ${prefs["Level 0"]}, level 2 open)`);

    // The reload keeps it (the writes completed first: IndexedDB answers after the call).
    await browser.evaluate("Module.zvPrefsIdle()");
    await browser.navigate(`${base}/?drive=1&seed=21`);
    await browser.waitFor("window.zarvello.driven", `${name}: the reloaded page's driver`);
    const again = (await pageDriver(browser)({ cmd: "prefs" })).prefs;
    check(again["Level 0"] === prefs["Level 0"] && again.unlockedLevels1 === 1, `${name}: the reload kept the win`);
    const errors = browser.console.filter((line) => line.startsWith("exception"));
    check(errors.length === 0, `${name}: no exception in the page${errors.length ? ": " + errors.join("; ") : ""}`);
    return browser;
  } catch (error) {
    check(false, error.message);
    console.log(`${name}: the page's console:\n  ${browser.console.slice(-30).join("\n  ")}`);
    browser.close();
    return null;
  }
}

// A tab killed in the middle of a save: the page's store writes the profile as one IndexedDB
// record in one transaction, so the next start finds the old profile or the new one whole. The page
// hands its store (Module.zvPrefsWrite, what the game's store writes through) profiles with a marker
// under two keys around a large value, one after another, and the browser is killed among them; the
// next browser on the same profile folder must start from a whole one.
async function killedMidSave() {
  let browser = await Browser.start({ width: 1280, height: 720 });
  const profile = browser.profile;
  try {
    await browser.navigate(`${base}/?drive=1&seed=3`);
    await browser.waitFor("window.zarvello.driven", "the page's driver");
    require(await pageDriver(browser)({ cmd: "until", scene: "MenuScene", timeout: 30 }), "the menu");
    await browser.evaluate("Module.zvPrefsIdle()");
    await browser.evaluate(`(() => { let n = 0; const filler = "x".repeat(400000);
      const values = JSON.parse(Module.zvPrefs.text || '{"values":{}}').values;
      setInterval(() => { ++n; Module.zvPrefsWrite(JSON.stringify({ "zarvello-prefs": 1,
        values: Object.assign({}, values, { markA: n, filler, markB: n }) })); }, 2); })()`);
    await new Promise((resolve) => setTimeout(resolve, 800));
    browser.close({ keepProfile: true });
    browser = await Browser.start({ width: 1280, height: 720, profile });
    await browser.navigate(`${base}/?drive=1&seed=3`);
    await browser.waitFor("window.zarvello.driven", "the page after the kill");
    const stored = await browser.evaluate("Module.zvPrefs.text");
    const values = (stored && JSON.parse(stored).values) || {};
    check(values.markA > 0 && values.markA === values.markB && values.filler.length === 400000,
      `a tab killed mid-save comes back with one whole profile (marks ${values.markA} and ${values.markB})`);
    const menu = await pageDriver(browser)({ cmd: "until", scene: "MenuScene", timeout: 30 });
    check(menu.ok, "and the game starts from it");
  } catch (error) {
    check(false, `killed mid-save: ${error.message}`);
  } finally {
    browser.close();
  }
}

try {
  for (const variant of [
    { name: "mouse, 1280x720", width: 1280, height: 720, ratio: 1, touch: false },
    { name: "touch, 390x844 at 3x", width: 390, height: 844, ratio: 3, touch: true },
  ].filter((v) => !process.env.ZV_ONLY || v.name.startsWith(process.env.ZV_ONLY))) {
    const browser = await playLevelOne(variant);
    if (browser) browser.close();
  }
  await killedMidSave();
} finally {
  checks.print();
}
process.exit(process.exitCode ?? 0);
