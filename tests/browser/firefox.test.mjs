// Pages in Debian's Firefox ESR, driven over WebDriver BiDi by puppeteer-core: a page whose
// frames are packed with LZMA and one whose few-colour frames are packed as bit planes each
// play, and Step shows every frame pixel for pixel at 100 % as `tarvomi info --frames` lists it;
// a page of an earlier version's form (zlib) still plays. Every check waits for a state.
// Usage: node firefox.test.mjs TARVOMI PAGE
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import puppeteer from "puppeteer-core";
import { frameIndex, frameSumsOf, sum15, until } from "./frames.mjs";

const [tarvomi, pagePath] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), "tarvomi-firefox-"));
let failures = 0;
const fail = (what) => {
  console.error("FAIL: " + what);
  failures += 1;
};
const tool = (...args) => execFileSync(tarvomi, args, { cwd: work, encoding: "utf8", timeout: 60000 });
const run = (command, ...args) => execFileSync(command, args, { cwd: work, timeout: 60000 });

// The MD5 of each frame, as `info --frames` lists them.
const frameSums = (file) => frameSumsOf(tool("info", "--frames", file));

// The MD5 of the frame the canvas shows at 100 %, its pixels narrowed back to 15 bits.
async function shownSum(page, width, height) {
  const rgba = await page.evaluate((w, h) =>
    Array.from(document.getElementById("view").getContext("2d").getImageData(0, 0, w, h).data),
  width, height);
  return sum15(rgba, width, height);
}

// Firefox's first start in a fresh profile is slow: every wait allows half a minute.
const waitFor = (probe) => until(probe, 30);

let browser = null;
try {
  const width = 401;  // wider than the play bar: the frame fills the view at 100 %
  const height = 40;
  // Many colours: packed with LZMA.
  tool("demo", "--size", `${width}x${height}`, "--frames", "4", "-o", "many.kaf");
  // Two colours: packed as bit planes.
  for (let frame = 0; frame < 3; ++frame) {
    run("convert", "-size", `${width}x${height}`, "xc:black", "-fill", "white", "-draw",
        `rectangle ${20 * frame},5 ${20 * frame + 30},30`, `two-${frame}.png`);
  }
  tool("make", "two-0.png", "two-1.png", "two-2.png", "-o", "two.kaf");
  const pages = [];
  for (const name of ["many", "two"]) {
    tool("wrap", `${name}.kaf`, "--player", pagePath, "-o", `${name}.html`);
    pages.push([`${name}.html`, frameSums(`${name}.kaf`)]);
  }
  // The form of earlier versions: the stream deflated, as base64 text.
  const packed = readFileSync(join(work, "many.html"), "latin1");
  const start = packed.indexOf(" data-compression=");
  const end = packed.indexOf("</script>", start);
  const stream = readFileSync(join(work, "many.kaf"));
  writeFileSync(join(work, "earlier.html"),
                packed.slice(0, start) + ' data-compression="deflate">' +
                deflateSync(stream).toString("base64") + packed.slice(end), "latin1");
  pages.push(["earlier.html", frameSums("many.kaf")]);

  browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: "/usr/bin/firefox-esr",
    protocol: "webDriverBiDi",
    headless: true,
    timeout: 60000,
    protocolTimeout: 60000,
  });
  for (const [file, sums] of pages) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    page.on("pageerror", (error) => fail(`${file}: the page threw: ${error.message}`));
    await page.goto("file://" + join(work, file));
    if (!(await waitFor(async () => (await frameIndex(page)) >= 0))) {
      fail(`${file}: no frame plays in Firefox`);
      await page.close();
      continue;
    }
    await page.keyboard.press("Escape");
    if (!(await waitFor(() => page.evaluate(() => !document.getElementById("StepButton").disabled)))) {
      fail(`${file}: Escape did not stop playback`);
    }
    let index = await frameIndex(page);
    for (let step = 0; step < sums.length; ++step) {
      const next = (index + 1) % sums.length;
      await page.click("#StepButton");
      if (!(await waitFor(async () => (await frameIndex(page)) === next))) {
        fail(`${file}: Step from frame ${index} did not show frame ${next}`);
        break;
      }
      if ((await shownSum(page, width, height)) !== sums[next]) {
        fail(`${file}: frame ${next} shows other pixels than info lists`);
      }
      index = next;
    }
    await page.close();
  }
} catch (error) {
  fail(error.stack ?? String(error));
} finally {
  if (browser) await browser.close();
  rmSync(work, { recursive: true, force: true });
}
if (failures > 0) {
  console.error(`${failures} checks failed`);
  process.exit(1);
}
console.log("Firefox: the packed pages and an earlier page play frame for frame");
