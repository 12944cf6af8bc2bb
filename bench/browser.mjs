// The browser player's figures, each a ratio measured in one run in Debian's headless Chromium:
//   open / native: page open to first frame on the reference animation (1393 x 713, 73 frames,
//     a page with the stream inside) against `tarvomi info` reading the same page, at most 2.0;
//   open / WebP: page open to first frame against the same 15-bit frames as a lossless animated
//     WebP (img2webp -lossless, Debian's webp) decoded in an <img> of a page in the same
//     Chromium, at most 1.5, on the reference animation and on a 640 x 480 x 100 testsrc2 clip;
//   step / putImageData: one Step at 100 % against a bare putImageData of the same frame, at
//     most 1.2;
//   page / 400 KB: the page's own code (HTML, JavaScript, WebAssembly; the drop page, which holds
//     no stream), at most 1.0;
//   frames a second / 25: a page whose stream records 40 ms a frame, as it starts playing,
//     within 2 % of 25 either way.
// Usage: node bench/browser.mjs TARVOMI PAGE   (exit status 1 when a figure is not met)
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(join(dirname(fileURLToPath(import.meta.url)),
                                   "../tests/browser/package.json"));
const { chromium } = require("playwright-core");
const [tarvomi, pagePath] = process.argv.slice(2).map((path) => resolve(path));
const work = mkdtempSync(join(tmpdir(), "tarvomi-browser-bench-"));
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
let status = 0;
const figure = (name, ratio, limit) => {
  const met = ratio <= limit;
  if (!met) status = 1;
  console.log(`${name.padEnd(28)} ${ratio.toFixed(3)}  (at most ${limit})${met ? "" : "  NOT MET"}`);
};

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--no-first-run", "--disable-sync"],
});
try {
  execFileSync(tarvomi, ["demo", "--size", "1393x713", "--frames", "73", "-o", "ref.kaf"], { cwd: work });
  execFileSync(tarvomi, ["wrap", "ref.kaf", "--player", pagePath, "-o", "ref.html"], { cwd: work });

  // Open to first frame, against the native tool reading the same page.
  const opens = [];
  const natives = [];
  for (let round = 0; round < 5; ++round) {
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
    await page.goto("file://" + join(work, "ref.html"));
    let first = null;
    for (let i = 0; i < 2000 && first === null; ++i) {
      first = await page.evaluate(() =>
        typeof TarvomiFace === "undefined" ? null : TarvomiFace.firstFrameAt());
      if (first === null) await new Promise((resolve) => setTimeout(resolve, 5));
    }
    opens.push(first);
    await page.close();
    const started = performance.now();
    execFileSync(tarvomi, ["info", "ref.html"], { cwd: work, stdio: "ignore" });
    natives.push(performance.now() - started);
  }
  figure("open / native info", median(opens) / median(natives), 2.0);
  console.log(`  page ${median(opens).toFixed(0)} ms, native ${median(natives).toFixed(0)} ms (medians of 5)`);

  // Open to first frame against the same frames as a lossless animated WebP in an <img>: the
  // frames as tarvomi extract writes them, made PNG by ImageMagick for img2webp.
  const firstFrameOf = async (file, script) => {
    const times = [];
    for (let round = 0; round < 5; ++round) {
      const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
      await page.goto("file://" + join(work, file));
      let first = null;
      for (let i = 0; i < 4000 && first === null; ++i) {
        first = await page.evaluate(script);
        if (first === null) await new Promise((resolve) => setTimeout(resolve, 5));
      }
      if (first === null) throw new Error(`${file} showed no frame within 20 s`);
      times.push(first);
      await page.close();
    }
    return median(times);
  };
  const againstWebp = async (label, name, stream) => {
    execFileSync(tarvomi, ["wrap", stream, "--player", pagePath, "-o", `${name}.html`], { cwd: work });
    mkdirSync(join(work, `${name}-frames`));
    execFileSync(tarvomi, ["extract", stream, "-o", `${name}-frames/f`, "--format", "bmp",
                           "--digits", "4"], { cwd: work });
    const folder = join(work, `${name}-frames`);
    execFileSync("mogrify", ["-format", "png", "*.bmp"], { cwd: folder });
    const pngs = readdirSync(folder).filter((f) => f.endsWith(".png")).sort();
    const started = performance.now();
    execFileSync("img2webp", ["-loop", "0", "-lossless", ...pngs.map((f) => join(folder, f)),
                              "-o", join(work, `${name}.webp`)], { stdio: "ignore" });
    const making = performance.now() - started;
    writeFileSync(join(work, `${name}-webp.html`),
                  `<!DOCTYPE html><img id="i" src="${name}.webp"><script>` +
                  "window.firstFrameAt = null; document.getElementById('i').decode().then(() => " +
                  "{ window.firstFrameAt = performance.now(); });</script>");
    const page = await firstFrameOf(`${name}.html`, () =>
      typeof TarvomiFace === "undefined" ? null : TarvomiFace.firstFrameAt());
    const webp = await firstFrameOf(`${name}-webp.html`, () => window.firstFrameAt ?? null);
    figure(`open / WebP, ${label}`, page / webp, 1.5);
    console.log(`  page ${page.toFixed(0)} ms (${statSync(join(work, `${name}.html`)).size} bytes), ` +
                `WebP ${webp.toFixed(0)} ms (${statSync(join(work, `${name}.webp`)).size} bytes, ` +
                `made in ${(making / 1000).toFixed(1)} s)`);
  };
  await againstWebp("reference", "reference", "ref.kaf");
  execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25",
                          "-frames:v", "100", "-y", "clip.mkv"], { cwd: work });
  execFileSync(tarvomi, ["make", "clip.mkv", "-o", "clip.kaf"], { cwd: work, stdio: "ignore" });
  await againstWebp("640x480 clip", "clip", "clip.kaf");

  // One step at 100 % against a bare putImageData of the same frame.
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await page.goto("file://" + join(work, "ref.html"));
  for (let i = 0; i < 2000; ++i) {
    if (await page.evaluate(() => typeof TarvomiFace !== "undefined" && TarvomiFace.firstFrameAt() !== null)) break;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  await page.keyboard.press("Escape");
  for (let i = 0; i < 2000; ++i) {
    if (await page.evaluate(() => !document.getElementById("StepButton").disabled)) break;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  const timings = await page.evaluate(() => {
    const step = document.getElementById("StepButton");
    const view = document.getElementById("view");
    const context = view.getContext("2d");
    const frame = context.getImageData(0, 0, 1393, 713);
    const rounds = [];
    for (let round = 0; round < 7; ++round) {
      let started = performance.now();
      for (let i = 0; i < 40; ++i) step.click();
      const steps = performance.now() - started;
      started = performance.now();
      for (let i = 0; i < 40; ++i) context.putImageData(frame, 0, 0);
      const bare = performance.now() - started;
      rounds.push(steps / bare);
    }
    return rounds;
  });
  await page.close();
  figure("step / putImageData", median(timings), 1.2);

  figure("page / 400 KB", statSync(pagePath).size / (400 * 1024), 1.0);

  // A 25 fps stream plays 25 frames a second: the frame label's changes over 3 s, three rounds.
  execFileSync(tarvomi, ["demo", "--size", "320x240", "--frames", "36", "-o", "small.kaf"], { cwd: work });
  execFileSync(tarvomi, ["wrap", "small.kaf", "--pause", "39", "--player", pagePath, "-o", "timed.html"],
               { cwd: work });
  const timed = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
  await timed.goto("file://" + join(work, "timed.html"));
  for (let i = 0; i < 2000; ++i) {
    if (await timed.evaluate(() => typeof TarvomiFace !== "undefined" && TarvomiFace.firstFrameAt() !== null)) break;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  const rates = await timed.evaluate(async () => {
    const label = document.getElementById("frame-label");
    const counted = [];
    for (let round = 0; round < 3; ++round) {
      let changes = 0;
      const observer = new MutationObserver(() => { changes += 1; });
      observer.observe(label, { childList: true, characterData: true, subtree: true });
      await new Promise((resolve) => setTimeout(resolve, 3000));
      observer.disconnect();
      counted.push(changes / 3);
    }
    return counted;
  });
  await timed.close();
  const rate = median(rates);
  figure("frames a second / 25", rate / 25, 1.02);
  figure("25 / frames a second", 25 / rate, 1.02);
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(status);
