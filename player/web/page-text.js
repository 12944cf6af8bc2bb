// How an animation page holds bytes as text, read back in the browser: the stream of pages of
// earlier versions as base64, and a packed stream (and the player's own WebAssembly) as the
// page's windows-1252 characters, a byte each but for a few escaped (see the page writer).
const TarvomiPageText = (() => {
  "use strict";

  // The stream a page carries inside (tarvomi wrap -o NAME.html), as base64 text: decoded by the
  // browser where it can (Uint8Array.fromBase64), else here, as atob refuses texts of tens of
  // megabytes.
  function decodeBase64(text) {
    if (typeof Uint8Array.fromBase64 === "function") {
      try {
        return Uint8Array.fromBase64(text);
      } catch {
        // Not plain base64: read as below, which passes over what is not its alphabet.
      }
    }
    const values = new Int16Array(128).fill(-1);
    const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (let i = 0; i < alphabet.length; ++i) values[alphabet.charCodeAt(i)] = i;
    const bytes = new Uint8Array(Math.floor(text.length / 4) * 3);
    let length = 0;
    let group = 0;
    let held = 0;
    for (let i = 0; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      const value = code < 128 ? values[code] : -1;
      if (value < 0) continue;  // line breaks and the closing '='
      group = (group << 6) | value;
      if (++held === 4) {
        bytes[length++] = (group >> 16) & 255;
        bytes[length++] = (group >> 8) & 255;
        bytes[length++] = group & 255;
        group = 0;
        held = 0;
      }
    }
    if (held === 2) bytes[length++] = (group >> 4) & 255;
    if (held === 3) {
      bytes[length++] = (group >> 10) & 255;
      bytes[length++] = (group >> 2) & 255;
    }
    return bytes.subarray(0, length);
  }

  // The characters windows-1252 gives bytes 0x80 to 0x9F; every other byte is the character of
  // its own number.
  const kWindows1252High = [
    0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160, 0x2039,
    0x152, 0x8D, 0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178];

  // A packed stream's bytes as a page written in windows-1252 holds them (see the page writer):
  // a character for each byte, but "=" and the byte plus 64 for the few bytes script text
  // cannot hold. Null when a character is none windows-1252 gives: the page was read as text in
  // another character set.
  function decodeEscaped(text) {
    const bytes = new Uint8Array(text.length);
    const length = decodeEscapedInto(text, bytes, 0);
    return length < 0 ? null : bytes.subarray(0, length);
  }

  // The same into `target` from `at` on, a slice of the text at a time (the browser's own
  // encoder makes each slice UTF-8, far faster than reading the characters one by one, which
  // are read back from there: one byte below 0x80, two or three above), so that no copy of the
  // whole text is made. The bytes written, or -1.
  function decodeEscapedInto(text, target, at) {
    const byteOf = new Int16Array(0x2200).fill(-1);
    for (let i = 0xA0; i < 0x100; ++i) byteOf[i] = i;
    kWindows1252High.forEach((code, i) => { byteOf[code] = 0x80 + i; });
    const encoder = new TextEncoder();
    const kSlice = 1 << 20;
    const utf8 = new Uint8Array(3 * kSlice);
    const start = at;
    let escaped = false;  // the slice before ended with the escape
    for (let from = 0; from < text.length; from += kSlice) {
      const { written } = encoder.encodeInto(text.slice(from, from + kSlice), utf8);
      for (let i = 0; i < written;) {
        let byte = utf8[i++];
        if (byte >= 0x80) {
          let code = -1;
          if (byte >= 0xC0 && byte < 0xE0) {
            code = ((byte & 0x1F) << 6) | (utf8[i++] & 0x3F);
          } else if (byte >= 0xE0 && byte < 0xF0) {
            code = ((byte & 0x0F) << 12) | ((utf8[i] & 0x3F) << 6) | (utf8[i + 1] & 0x3F);
            i += 2;
          }
          byte = code >= 0 && code < 0x2200 ? byteOf[code] : -1;
          if (byte < 0 || escaped) return -1;
        } else if (escaped) {
          byte = (byte - 64) & 0xFF;
        } else if (byte === 0x3D) {
          escaped = true;
          continue;
        }
        escaped = false;
        target[at++] = byte;
      }
    }
    return escaped ? -1 : at - start;
  }

  return { decodeBase64, decodeEscaped, decodeEscapedInto };
})();
