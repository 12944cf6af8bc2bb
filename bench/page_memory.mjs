// What a page holds in memory, in Debian's headless Chromium, a ratio measured in one run:
//   memory / bound: the peak resident size of the page's process while a 1920 x 1080 x 540 page
//     (testsrc2 through x264) loads and plays for a few seconds, above the same process's with an
//     empty page, against three times the page's size plus four decoded frames (4 bytes a pixel
//     as drawn); at most 1.0. The resident size is sampled every 0.1 s (ps), with one renderer
//     process for all pages.
// Usage: node bench/page_memory.mjs TARVOMI PAGE   (exit status 1 when the figure is not met)
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(join(dirname(fileURLToPath(import.meta.url)),
                                   "../tests/browser/package.json"));
const { chromium } = require("playwright-core");
const [tarvomi, pagePath] = process.argv.slice(2).map((path) => resolve(path));
const work = mkdtempSync(join(tmpdir(), "tarvomi-page-memory-"));
const run = (command, ...args) =>
  execFileSync(command, args, { cwd: work, stdio: "ignore", timeout: 600000 });

// The largest resident size of a renderer process, in KB.
const rendererKilobytes = () =>
  Math.max(0, ...execFileSync("ps", ["-eo", "rss,args"], { encoding: "utf8" }).split("\n")
    .filter((line) => line.includes("--type=renderer"))
    .map((line) => Number(line.trim().split(/\s+/)[0])));

let status = 1;
let browser = null;
try {
  run("ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
      "-frames:v", "540", "-c:v", "libx264", "-pix_fmt", "yuv420p", "big.mp4");
  run(tarvomi, "make", "big.mp4", "--player", pagePath, "-o", "big.html");
  writeFileSync(join(work, "empty.html"), "<!DOCTYPE html><p>empty</p>");
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--renderer-process-limit=1", "--no-first-run"],
  });
  const page = await browser.newPage({ viewport: { width: 2200, height: 1400 } });
  await page.goto("file://" + join(work, "empty.html"));
  await new Promise((done) => setTimeout(done, 1500));
  const empty = rendererKilobytes();
  await page.goto("file://" + join(work, "big.html"));
  let peak = 0;
  let shown = null;
  const started = Date.now();
  while (Date.now() - started < 180000) {
    peak = Math.max(peak, rendererKilobytes());
    shown ??= await page.evaluate(() =>
      typeof TarvomiFace === "undefined" ? null : TarvomiFace.firstFrameAt());
    if (shown !== null && Date.now() - started > shown + 5000) break;
    await new Promise((done) => setTimeout(done, 100));
  }
  if (shown === null) throw new Error("the page showed no frame within 180 s");
  const pageBytes = statSync(join(work, "big.html")).size;
  const bound = 3 * pageBytes + 4 * 1920 * 1080 * 4;
  const above = (peak - empty) * 1024;
  const ratio = above / bound;
  status = ratio <= 1.0 ? 0 : 1;
  console.log(`page memory / (3 x page + 4 frames)  ${ratio.toFixed(3)}  (at most 1.0)` +
              `${status === 0 ? "" : "  NOT MET"}   [${(above / 1e6).toFixed(0)} MB above an ` +
              `empty page; page ${(pageBytes / 1e6).toFixed(1)} MB; first frame at ` +
              `${(shown / 1000).toFixed(1)} s]`);
} catch (error) {
  console.error(error.stack ?? String(error));
} finally {
  if (browser) await browser.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(status);
