// What the browser tests share: waiting for a state, and an animation's frames as
// `tarvomi info --frames` lists them and as the page's canvas shows them.
import { createHash } from "node:crypto";

// Polls `probe` until it returns a truthy value; that value, or null after about `seconds`.
export async function until(probe, seconds = 20) {
  for (let i = 0; i < seconds * 20; ++i) {
    const value = await probe();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return null;
}

// The MD5 of each frame in the text `tarvomi info --frames` prints.
export function frameSumsOf(listing) {
  return listing.split("\n")
    .map((line) => /^Frame \d+: (\w+)/.exec(line))
    .filter(Boolean)
    .map((match) => match[1]);
}

// The frame the page's label names, or -1.
export const frameIndex = (page) =>
  page.evaluate(() => {
    const match = /^Frame (\d+)\//.exec(document.getElementById("frame-label").textContent);
    return match ? Number(match[1]) : -1;
  });

// The MD5 of a canvas's RGBA pixels narrowed back to 15 bits, as `info --frames` sums a frame.
export function sum15(rgba, width, height) {
  const words = Buffer.alloc(width * height * 2);
  for (let i = 0; i < width * height; ++i) {
    const word = ((rgba[i * 4] >> 3) << 10) | ((rgba[i * 4 + 1] >> 3) << 5) | (rgba[i * 4 + 2] >> 3);
    words.writeUInt16LE(word, i * 2);
  }
  return createHash("md5").update(words).digest("hex");
}
