// The browser player in Debian's headless Chromium, driven by playwright-core: the drop page
// opens a bare stream and program files of both systems; the canvas at 100 % shows the frames
// pixel for pixel as `tarvomi info --frames` lists them; Step walks the cycling and ping-pong
// orders; Escape stops; the pause box keeps digits; the export downloads one ZIP holding the
// files `tarvomi extract` writes, byte for byte; every control is named; the conformance script
// that the core's tests run holds for the page; a hostile source path stays text; a file of
// another kind is named as such; and the page makes no request and
// breaks none of its Content-Security-Policy. Every check waits for a state, never a time.
// Usage: node player.test.mjs TARVOMI PAGE LINUX-PLAYER WINDOWS-PLAYER
import { execFileSync } from "node:child_process";
import { closeSync, mkdirSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync,
         writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { frameIndex, frameSumsOf, sum15, until } from "./frames.mjs";
import { decodePng } from "./png.mjs";

const [tarvomi, pagePath, linuxPlayer, windowsPlayer] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), "tarvomi-browser-"));
let failures = 0;
const fail = (what) => {
  console.error("FAIL: " + what);
  failures += 1;
};

function tool(...args) {
  return execFileSync(tarvomi, args, { cwd: work, encoding: "utf8" });
}

// The MD5 of each frame, as `info --frames` lists them.
const frameSums = (file) => frameSumsOf(tool("info", "--frames", file));

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--no-first-run", "--disable-sync"],
});

// Opens the page afresh (the drop page unless told), watching its requests, errors and policy.
async function openPage(path = pagePath, viewport = { width: 1280, height: 900 }, device = {}) {
  const page = await browser.newPage({ viewport, ...device });
  page.on("request", (request) => {
    const url = request.url();
    if (!/^(data|file|blob):/.test(url)) fail("the page asked for " + url);
  });
  page.on("console", (message) => {
    if (message.type() === "error") fail("the page's console: " + message.text().slice(0, 200));
  });
  page.on("pageerror", (error) => fail("the page threw: " + error.message));
  page.on("dialog", (dialog) => {
    fail("the page opened a browser dialog: " + dialog.message());
    dialog.dismiss();
  });
  await page.goto("file://" + path);
  if (!(await until(() => page.evaluate(() => document.body.dataset.ready === "true")))) {
    fail("the page never became ready");
  }
  return page;
}

async function openFile(page, file) {
  await page.setInputFiles("#chooser", join(work, file));
}

// The MD5 of the frame the canvas shows at 100 %, its pixels narrowed back to 15 bits.
async function shownSum(page, width, height) {
  const rgba = await page.evaluate(([w, h]) => {
    const view = document.getElementById("view");
    return Array.from(view.getContext("2d").getImageData(0, 0, w, h).data);
  }, [width, height]);
  return sum15(rgba, width, height);
}

const clickStep = (page) => page.click("#StepButton");

// Runs the conformance script (tests/conformance/playback.script, which says what its lines do)
// against the page: its buttons clicked, its pause box typed into, its timer's ticks run by hand.
async function runConformance(script) {
  let page = null;
  const lines = script.split("\n");
  for (let number = 1; number <= lines.length; ++number) {
    const line = lines[number - 1];
    if (line === "" || line.startsWith("#")) continue;
    const [action, ...words] = line.split(" ");
    const rest = words.join(" ");
    const where = `conformance line ${number} (${line})`;
    if (action === "start") {
      const [frames, order] = words;
      const file = `conformance-${frames}-${order}.kaf`;
      tool("demo", "--size", "60x40", "--frames", frames,
           ...(order === "ping-pong" ? ["--ping-pong"] : []), "-o", file);
      if (page) await page.close();
      page = await openPage();
      await page.evaluate(() => {
        // The face's timer, kept but not run: the script ticks it.
        const setTimer = TarvomiFace.setTimer;
        window.conformanceTimer = { milliseconds: 0, running: false, tick: null };
        TarvomiFace.setTimer = (milliseconds, running) => {
          const setInterval = window.setInterval;
          window.setInterval = (tick) => {
            window.conformanceTimer.tick = tick;
            return 0;
          };
          try {
            setTimer(milliseconds, running);
          } finally {
            window.setInterval = setInterval;
          }
          Object.assign(window.conformanceTimer, { milliseconds, running });
        };
      });
      await openFile(page, file);
      if (!(await until(() => page.evaluate(() => window.conformanceTimer.running)))) {
        fail(where + ": the animation never played");
        break;
      }
      continue;
    }
    if (!page) {
      fail(where + ": no animation started");
      break;
    }
    if (action === "tick") {
      const ticked = await page.evaluate(() => {
        const timer = window.conformanceTimer;
        if (timer.running) timer.tick();
        return timer.running;
      });
      if (!ticked) fail(where + ": a tick of a timer that does not run");
    } else if (action === "click") {
      await page.evaluate((name) => document.getElementById(name).click(), rest);
    } else if (action === "pause") {
      // Set as typing over a selection sets it (the box takes no Delete, as every window's).
      await page.evaluate((text) => {
        const box = document.getElementById("FramePause");
        box.value = text;
        box.dispatchEvent(new Event("input"));
      }, rest);
    } else if (action === "key" && rest === "Escape") {
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press("Escape");
    } else if (action === "expect") {
      const [what, ...values] = words.slice(0);
      const wanted = values.join(" ");
      const shown = await page.evaluate((what) => {
        const timer = window.conformanceTimer;
        switch (what) {
          case "label": return document.getElementById("frame-label").textContent.trim();
          case "enabled":
            return [...document.querySelectorAll("#bar button[id]")]
                .filter((button) => !button.disabled && !button.hidden &&
                                    button.closest("#pause-group") === null)
                .map((button) => button.id).sort().join(" ");
          case "timer": return timer.running ? "on" : "off";
          case "interval": return String(timer.milliseconds);
          case "reversing":
            return document.getElementById("Reversing").getAttribute("aria-pressed") === "true"
                ? "down" : "up";
        }
        return null;
      }, what);
      const expected = what === "enabled" ? values.slice().sort().join(" ") : wanted;
      if (shown !== expected) fail(`${where}: the page shows ${JSON.stringify(shown)}`);
    } else {
      fail(where + ": no such action");
    }
  }
  if (page) await page.close();
}

try {
  const width = 401;  // wider than the play bar: the frame fills the view at 100 %
  const height = 40;
  tool("demo", "--size", `${width}x${height}`, "--frames", "4", "-o", "cycle.kaf");
  tool("demo", "--size", `${width}x${height}`, "--frames", "3", "--ping-pong", "-o", "pingpong.kaf");
  tool("wrap", "cycle.kaf", "--player", linuxPlayer, "-o", "cycle");
  tool("wrap", "cycle.kaf", "--player", windowsPlayer, "-o", "cycle.exe");
  tool("wrap", "cycle.kaf", "--player", pagePath, "-o", "cycle.html");
  const sums = frameSums("cycle.kaf");
  const pingPongSums = frameSums("pingpong.kaf");
  if (sums.length !== 4 || pingPongSums.length !== 3) fail("tarvomi info listed the wrong frames");

  // --- the controls and their names ------------------------------------------------------------
  let page = await openPage();
  const names = await page.evaluate(() =>
    Array.from(document.querySelectorAll("#playing button:not([hidden]), #FramePause"))
      .filter((control) => !control.closest("#pause-arrows"))
      .map((control) => [control.getAttribute("aria-label"), control.title]));
  const expected = ["Play", "Stop", "Step", "Save as series of image files", "Reversing", "100%",
                    "Pause between frames (ms)"];
  if (JSON.stringify(names) !== JSON.stringify(expected.map((name) => [name, name]))) {
    fail("the controls are named " + JSON.stringify(names));
  }
  const details = await page.evaluate(() => ({
    hiddenWidth: document.getElementById("SaveAnimationButton").getBoundingClientRect().width,
    arrows: ["pause-up", "pause-down"].map((id) => document.getElementById(id).getAttribute("aria-label")),
    live: document.getElementById("frame-label").getAttribute("role") ??
          document.getElementById("frame-label").getAttribute("aria-live"),
  }));
  if (details.hiddenWidth !== 0) fail(`the hidden save-animation button is ${details.hiddenWidth} px wide`);
  if (details.arrows.some((name) => !name)) fail("the pause box's arrows are unnamed: " + details.arrows);
  if (details.live !== null) fail("the frame label is a live region, announced at every step: " + details.live);
  const policy = await page.evaluate(() =>
    document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
  if (!/default-src 'none'/.test(policy) || /https?:/.test(policy)) {
    fail("the page's policy allows more than its own scripts: " + policy);
  }

  // --- each kind of file plays, pixel for pixel at 100 % ------------------------------------
  // The drop page with each kind of file, and the page that carries the stream itself.
  for (const file of ["cycle.kaf", "cycle", "cycle.exe", "cycle.html", "page:cycle.html"]) {
    if (file.startsWith("page:")) {
      page = await openPage(join(work, file.slice(5)));
    } else {
      if (file !== "cycle.kaf") page = await openPage();
      await openFile(page, file);
    }
    if (!(await until(async () => (await page.title()) === "Korveld Tarvomi: balls.scene"))) {
      fail(`${file}: the page's title is "${await page.title()}"`);
      continue;
    }
    // Playing: the first step has labelled its frame.
    if (!(await until(async () => (await frameIndex(page)) >= 0))) fail(`${file}: no frame plays`);
    const shows = await until(async () => sums.includes(await shownSum(page, width, height)));
    if (!shows) fail(`${file}: the canvas shows none of the frames at 100 %`);
    await page.keyboard.press("Escape");
    // Halted: Step shows the frames in their cycling order, 0 after the last.
    const stopped = await until(() => page.evaluate(() => document.getElementById("StepButton").disabled === false));
    if (!stopped) fail(`${file}: Escape did not stop playback`);
    let index = await frameIndex(page);
    for (let step = 0; step < 5; ++step) {
      const next = (index + 1) % 4;
      await clickStep(page);
      if (!(await until(async () => (await frameIndex(page)) === next))) {
        fail(`${file}: Step from frame ${index} did not show frame ${next}`);
        break;
      }
      const sum = await shownSum(page, width, height);
      if (sum !== sums[next]) fail(`${file}: frame ${next} shows other pixels than info lists`);
      index = next;
    }
    await page.close();
  }

  // --- ping-pong: back and forth, turning at the ends ----------------------------------------
  page = await openPage();
  await openFile(page, "pingpong.kaf");
  await until(async () => (await page.title()).startsWith("Korveld"));
  await until(async () => (await frameIndex(page)) >= 0);
  await page.keyboard.press("Escape");
  await until(() => page.evaluate(() => document.getElementById("StepButton").disabled === false));
  const seen = [await frameIndex(page)];
  for (let step = 0; step < 6; ++step) {
    const before = seen[seen.length - 1];
    await clickStep(page);
    await until(async () => (await frameIndex(page)) !== before);
    seen.push(await frameIndex(page));
  }
  for (let i = 1; i < seen.length; ++i) {
    if (Math.abs(seen[i] - seen[i - 1]) !== 1) fail("ping-pong stepped " + seen.join(" "));
  }

  // --- dragging a corner or a border keeps the proportions; the opposite edges stay ---------------
  const outer = () => page.evaluate(() => {
    const view = document.getElementById("view");
    const bar = document.getElementById("bar").getBoundingClientRect().height * devicePixelRatio;
    const box = document.getElementById("player").getBoundingClientRect();
    return { width: view.width, height: view.height + Math.round(bar),
             viewWidth: view.width, viewHeight: view.height,
             right: Math.round(box.right), bottom: Math.round(box.bottom),
             left: Math.round(box.left), top: Math.round(box.top) };
  });
  const start = await outer();
  // Each drag: the handle, the pointer's move, and the edges that must stay where they were.
  for (const [handle, dx, dy, staying] of [
    ["#size-corner", 60, 40, ["left", "top"]], ["#size-right", 50, 0, ["left", "top"]],
    ["#size-bottom", 0, 45, ["left", "top"]], ["#size-left", 40, 0, ["right", "top"]],
    ["#size-top", 0, 30, ["bottom", "left"]], ["#size-top-left", 30, 20, ["right", "bottom"]],
    ["#size-bottom-left", -20, 30, ["right", "top"]]]) {
    const box = await page.locator(handle).boundingBox();
    const before = await outer();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 4; ++step) {
      await page.mouse.move(box.x + box.width / 2 + (dx * step) / 4, box.y + box.height / 2 + (dy * step) / 4);
    }
    await page.mouse.up();
    const after = await outer();
    if (after.width === before.width && after.height === before.height) {
      fail(`the ${handle} drag did not size the view`);
    }
    // The picture (the view but its last column and row) keeps the frame's proportions.
    if (Math.abs((after.viewHeight - 1) - ((after.viewWidth - 1) * height) / width) > 1) {
      fail(`the ${handle} drag gave a view of ${after.viewWidth}x${after.viewHeight}, not the ` +
           `proportions of ${width}x${height}`);
    }
    for (const edge of staying) {
      if (Math.abs(after[edge] - before[edge]) > 1) {
        fail(`the ${handle} drag moved the ${edge} edge from ${before[edge]} to ${after[edge]}`);
      }
    }
  }

  // A border dragged past the page's top and left grows the player the other way: it stays on
  // the page, below the file chooser.
  {
    const box = await page.locator("#size-top-left").boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - 400, box.y - 400, { steps: 4 });
    await page.mouse.up();
    const places = await page.evaluate(() => ({
      player: document.getElementById("player").getBoundingClientRect().top + scrollY,
      chooser: document.getElementById("drop").getBoundingClientRect().bottom + scrollY,
      left: document.getElementById("player").getBoundingClientRect().left + scrollX,
    }));
    if (places.player < places.chooser - 1 || places.left < 0) {
      fail(`a drag past the page's corner left the player at ${places.left}, ${places.player}, ` +
           `over the chooser (its bottom at ${places.chooser}) or off the page`);
    }
  }

  // --- the pause box keeps digits; Tab moves between the controls -------------------------------
  await page.fill("#FramePause", "2a5");
  if ((await page.inputValue("#FramePause")) !== "25") fail("the pause box kept 2a5");
  await page.focus("#FramePause");
  await page.keyboard.press("ArrowUp");
  if ((await page.inputValue("#FramePause")) !== "35") fail("Up did not step the pause by 10");
  await page.focus("#PlayButton").catch(() => {});
  await page.keyboard.press("Tab");
  const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
  if (!focused || focused === "PlayButton") fail("Tab did not move the focus on");
  await page.close();

  // --- at 100 % one frame pixel is one device pixel, as the screen shows it -------------------
  // A screenshot of the view in device pixels holds the canvas's pixels (compared at 15 bits).
  for (const ratio of [1, 1.5]) {
    page = await openPage(join(work, "cycle.html"), { width: 1280, height: 900 },
                          { deviceScaleFactor: ratio });
    await until(async () => (await frameIndex(page)) >= 0);
    await page.click("#StopButton");
    await until(() => page.evaluate(() => document.getElementById("StepButton").disabled === false));
    const view = await page.evaluate(() => {
      const canvas = document.getElementById("view");
      const box = canvas.getBoundingClientRect();
      return { width: canvas.width, height: canvas.height, left: box.left, top: box.top,
               pixels: Array.from(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data) };
    });
    const shot = decodePng(await page.screenshot({ scale: "device" }));
    const left = Math.round(view.left * ratio);
    const top = Math.round(view.top * ratio);
    let differing = 0;
    for (let y = 0; y < view.height; ++y) {
      for (let x = 0; x < view.width; ++x) {
        for (let channel = 0; channel < 3; ++channel) {
          const screen = shot.rgba[((top + y) * shot.width + left + x) * 4 + channel] >> 3;
          if (screen !== view.pixels[(y * view.width + x) * 4 + channel] >> 3) ++differing;
        }
      }
    }
    if (differing > 0) {
      fail(`at a device pixel ratio of ${ratio} the screen differs from the frame in ` +
           `${differing} of ${view.width * view.height * 3} channels`);
    }
    await page.close();
  }

  // --- a phone: 390 CSS pixels wide, touch ------------------------------------------------------
  // The play bar stays inside the player, no button is smaller than 24 CSS pixels, the page does
  // not scroll sideways, and the sizing handles take touch drags.
  page = await openPage(join(work, "cycle.html"), { width: 390, height: 844 },
                        { deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  if (!(await until(async () => (await frameIndex(page)) >= 0))) fail("the phone plays no frame");
  const phone = await page.evaluate(() => {
    const player = document.getElementById("player").getBoundingClientRect();
    const controls = Array.from(document.querySelectorAll("#playing button:not([hidden]), #pause"));
    return {
      sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      outside: controls.filter((c) => c.getBoundingClientRect().right > player.right + 0.5).map((c) => c.id),
      small: controls.filter((c) => c.tagName === "BUTTON" &&
        (c.getBoundingClientRect().width < 24 || c.getBoundingClientRect().height < 24)).map((c) => c.id),
      touch: getComputedStyle(document.getElementById("size-corner")).touchAction,
    };
  });
  if (phone.sideways > 0) fail(`on a phone the page scrolls ${phone.sideways} px sideways`);
  if (phone.outside.length > 0) fail("on a phone these controls stand outside the player: " + phone.outside);
  if (phone.small.length > 0) fail("on a phone these buttons are below 24 px: " + phone.small);
  if (phone.touch !== "none") fail("the sizing corner lets the browser take touch drags: " + phone.touch);
  await page.close();

  // --- a stream that records how long its frames show starts with that pause ------------------
  tool("wrap", "cycle.kaf", "--pause", "39", "--player", pagePath, "-o", "timed.html");
  page = await openPage(join(work, "timed.html"));
  if (!(await until(async () => (await page.inputValue("#FramePause")) === "39"))) {
    fail("a page recording 40 ms a frame starts with the pause " +
         (await page.inputValue("#FramePause")) + ", not 39");
  }
  await page.close();

  // --- the export: one ZIP of the files the tool writes, byte for byte ---------------------------
  // A name with a folder and an extension: the folder is dropped, the stem names the files; a
  // name beyond ASCII is marked as UTF-8 in the archive (bit 11 of each entry's flags).
  for (const [type, extension, stem] of [[0, "jpg", "shots"], [1, "bmp", "Ωmega"]]) {
    tool("extract", "--format", extension, "cycle.kaf", "-o", "tool");
    page = await openPage(join(work, "cycle.html"));
    await until(async () => (await frameIndex(page)) >= 0);
    await page.click("#SaveBMPButton");
    if (!(await until(() => page.evaluate(() => document.getElementById("save").open)))) {
      fail("Save opened no dialog");
      await page.close();
      continue;
    }
    await page.fill("#save-name", `../${stem}.png`);
    await page.selectOption("#save-type", { index: type });
    const downloading = page.waitForEvent("download");
    await page.click("#save-ok");
    const download = await downloading;
    if (download.suggestedFilename() !== `${stem}.zip`) {
      fail("the export downloaded " + download.suggestedFilename());
    }
    const unpacked = join(work, "unpacked-" + extension);
    mkdirSync(unpacked);
    await download.saveAs(join(unpacked, "archive.zip"));
    const flags = readFileSync(join(unpacked, "archive.zip")).readUInt16LE(6);  // the first entry's
    if (((flags & 0x800) !== 0) !== /[^\x00-\x7f]/.test(stem)) {
      fail(`the ${stem} archive's first entry has the flags ${flags.toString(16)}`);
    }
    execFileSync("unzip", ["-q", "archive.zip"], { cwd: unpacked, timeout: 30000,
                                                   env: { ...process.env, LC_ALL: "C.UTF-8" } });
    const names = readdirSync(unpacked).filter((name) => name !== "archive.zip").sort();
    const wanted = [1, 2, 3, 4].map((n) => `${stem}-${n}.${extension}`);
    if (JSON.stringify(names) !== JSON.stringify(wanted)) {
      fail(`the ${extension} archive holds ${JSON.stringify(names)}`);
    }
    for (let n = 1; n <= 4; ++n) {
      const ours = readFileSync(join(unpacked, `${stem}-${n}.${extension}`), { flag: "r" });
      if (!ours.equals(readFileSync(join(work, `tool-${n}.${extension}`)))) {
        fail(`${stem}-${n}.${extension} differs from what tarvomi extract writes`);
      }
    }
    await page.close();
  }

  // --- the loading page's progress bar is drawn while the frames load ---------------------------
  // The frames load in slices of the page's thread: animation frames come between them and see
  // the bar on its way. (300 frames of the reference size, about 100 MB of codes to check, take
  // two slices or more on any machine: a fast one checks them in two.)
  tool("demo", "--size", "1393x713", "--frames", "300", "-o", "large.kaf");
  page = await openPage();
  await page.evaluate(() => {
    window.progressSeen = [];
    const record = () => {
      if (!document.getElementById("reading").hidden) {
        window.progressSeen.push(document.getElementById("progress").value);
      }
      requestAnimationFrame(record);
    };
    requestAnimationFrame(record);
  });
  await openFile(page, "large.kaf");
  await until(async () => (await frameIndex(page)) >= 0);
  const progress = await page.evaluate(() => window.progressSeen);
  if (!progress.some((value) => value > 0 && value < 100)) {
    fail("no animation frame came while the frames loaded: " + JSON.stringify(progress));
  }
  await page.close();

  // --- a hostile source path stays text ---------------------------------------------------------
  tool("extract", "--format", "bmp", "cycle.kaf", "-o", "picture");
  const hostile = '<img src=x onerror="document.title=1">.png';
  tool("make", "--source", hostile, "-o", "hostile.kaf", "picture-1.bmp");
  page = await openPage();
  await openFile(page, "hostile.kaf");
  const title = await until(async () => {
    const now = await page.title();
    return now.startsWith("Korveld") ? now : null;
  });
  if (title !== "Korveld Tarvomi: " + hostile) fail("the hostile source path became " + title);
  if (await page.evaluate(() => document.querySelectorAll("img:not([alt])").length) !== 0) {
    fail("the hostile source path made an element");
  }
  await page.close();

  // --- a stream that ends early: the frames before play, and the page says which ---------------
  const whole = readFileSync(join(work, "cycle.kaf"));
  writeFileSync(join(work, "cut.kaf"), whole.subarray(0, whole.length - 1000));
  page = await openPage();
  await openFile(page, "cut.kaf");
  const early = await until(() => page.evaluate(() =>
    document.getElementById("message").open && document.getElementById("message-text").textContent));
  if (!early || !/^cut\.kaf: Loading ended at frame \d+ \(.*\): frames 0 to \d+ play\.$/.test(early)) {
    fail("a stream cut short gave the message " + JSON.stringify(early));
  }
  await page.close();

  // --- an animation whose memory in the core reaches past 2 GiB plays ----------------------------
  // 280 frames of 1920 x 1080, every line a literal run (1.16 GB of codes): the file's bytes and
  // the frames' codes take 2.3 GB of the core's memory, so the view's picture lies above 2 GiB,
  // where an address reaches JavaScript as a negative number unless made unsigned.
  {
    const [bigWidth, bigHeight, bigFrames] = [1920, 1080, 280];
    tool("demo", "--size", `${bigWidth}x${bigHeight}`, "--frames", "1", "-o", "big-head.kaf");
    const head = readFileSync(join(work, "big-head.kaf"));
    const headerEnd = 163 + ((head[161] << 8) | head[162]);
    const header = Buffer.from(head.subarray(0, headerEnd));
    header.writeUInt16BE(bigFrames - 1, 35);  // FrameCount, its low word first
    header.writeUInt16BE(0, 37);
    const pixel = (frame, x, y) => (x * 7 + y * 13 + frame * 101) & 0x7fff;
    const lineBytes = bigWidth * 2;
    const frameBytes = lineBytes + (bigHeight - 1) * (2 + lineBytes);
    const file = openSync(join(work, "big.kaf"), "w");
    writeSync(file, header);
    const coded = Buffer.alloc(frameBytes);
    for (let frame = 0; frame < bigFrames; ++frame) {
      let at = 0;
      for (let y = 0; y < bigHeight; ++y) {
        if (y > 0) at = coded.writeInt16BE(-bigWidth, at);
        for (let x = 0; x < bigWidth; ++x) at = coded.writeUInt16BE(pixel(frame, x, y), at);
      }
      writeSync(file, coded);
    }
    closeSync(file);
    page = await openPage(pagePath, { width: 2100, height: 1400 });  // the frame at 100 %
    await openFile(page, "big.kaf");
    const playing = await until(() => page.evaluate(() =>
      /^Frame \d+\/279/.test(document.getElementById("frame-label").textContent)), 120);
    if (!playing) fail("an animation past 2 GiB of memory did not play");
    await page.keyboard.press("Escape");
    await until(() => page.evaluate(() => !document.getElementById("StepButton").disabled));
    await clickStep(page);
    const shown = await frameIndex(page);
    const [x, y] = [1000, 500];
    const rgba = await page.evaluate(([px, py]) => Array.from(
      document.getElementById("view").getContext("2d").getImageData(px, py, 1, 1).data), [x, y]);
    const word = ((rgba[0] >> 3) << 10) | ((rgba[1] >> 3) << 5) | (rgba[2] >> 3);
    if (shown < 0 || word !== pixel(shown, x, y)) {
      fail(`past 2 GiB, frame ${shown} shows ${word} at ${x}, ${y}, expected ${pixel(shown, x, y)}`);
    }
    await page.close();
    rmSync(join(work, "big.kaf"));
  }

  // --- the conformance script: the page shows after each action what the core's tests expect ---
  await runConformance(readFileSync(new URL("../conformance/playback.script", import.meta.url),
                                    "utf8"));

  // --- a file of another kind is named as such ----------------------------------------------
  writeFileSync(join(work, "notes.txt"), "bread, milk\n");
  page = await openPage();
  await openFile(page, "notes.txt");
  const message = await until(() => page.evaluate(() =>
    document.getElementById("message").open && document.getElementById("message-text").textContent));
  if (!message || !message.startsWith("notes.txt: not an animation file")) {
    fail("a text file gave the message " + JSON.stringify(message));
  }
  await page.close();
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
if (failures > 0) {
  console.error(`${failures} checks failed`);
  process.exit(1);
}
console.log("browser player end-to-end: all checks passed");
