// The web page's last build step, in the page's folder (build/web/app): the icons the manifest names,
// drawn here (a gold ring of cups on the game's purple); the manifest; the service worker with this
// build's version (a hash of the files) and its file list; and beside every file its gzip form,
// which nexo-server --web-root sends to browsers that take gzip.
//
//   node FinishPage.mjs SOURCE_DIR PAGE_DIR
import { createHash } from "node:crypto";
import { copyFileSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { deflateSync, gzipSync } from "node:zlib";

const [sourceDir, pageDir] = process.argv.slice(2);

// ---- PNG ------------------------------------------------------------------------------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(size, pixel) {
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; ++y) {
    rows[y * (size * 4 + 1)] = 0;
    for (let x = 0; x < size; ++x) rows.set(pixel(x, y), y * (size * 4 + 1) + 1 + x * 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

// The icon: full bleed (safe as a maskable icon), five cups on a ring, in the middle 60%.
function icon(size) {
  const mix = (a, b, t) => a.map((v, i) => Math.round(v + (b[i] - v) * t));
  const top = [62, 32, 104], bottom = [26, 12, 48], gold = [246, 196, 64], rim = [255, 232, 150];
  const c = size / 2, cups = Array.from({ length: 5 }, (_, i) => {
    const a = -Math.PI / 2 + (i * 2 * Math.PI) / 5;
    return [c + Math.cos(a) * size * 0.2, c + Math.sin(a) * size * 0.2];
  });
  return png(size, (x, y) => {
    let colour = mix(top, bottom, y / size);
    // Supersampled shapes: 4x4 samples a pixel.
    let covered = 0, rimmed = 0;
    for (let sy = 0; sy < 4; ++sy)
      for (let sx = 0; sx < 4; ++sx) {
        const px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
        const r = Math.hypot(px - c, py - c);
        if (Math.abs(r - size * 0.2) < size * 0.012) ++rimmed;
        for (const [cx, cy] of cups) {
          // A cup: a trapezoid, wide at the bottom.
          const h = size * 0.07, t = (py - (cy - h)) / (2 * h);
          if (t >= 0 && t <= 1 && Math.abs(px - cx) <= size * (0.035 + 0.03 * t)) {
            ++covered;
            break;
          }
        }
      }
    colour = mix(colour, rim, rimmed / 16);
    colour = mix(colour, gold, covered / 16);
    return [...colour, 255];
  });
}

writeFileSync(join(pageDir, "icon-192.png"), icon(192));
writeFileSync(join(pageDir, "icon-512.png"), icon(512));
copyFileSync(join(sourceDir, "manifest.webmanifest"), join(pageDir, "manifest.webmanifest"));

// ---- the service worker -------------------------------------------------------------------------
const files = ["./", "index.js", "index.wasm", "index.data", "manifest.webmanifest", "icon-192.png", "icon-512.png"];
const hash = createHash("sha256");
for (const file of ["index.html", ...files.slice(1)]) hash.update(readFileSync(join(pageDir, file)));
const version = hash.digest("hex").slice(0, 16);
const worker = readFileSync(join(sourceDir, "sw.js"), "utf8").replace("@VERSION@", version).replace("@FILES@", JSON.stringify(files));
writeFileSync(join(pageDir, "sw.js"), worker);

// ---- gzip forms ---------------------------------------------------------------------------------
for (const file of ["index.html", "index.js", "index.wasm", "index.data", "manifest.webmanifest", "sw.js"])
  writeFileSync(join(pageDir, file + ".gz"), gzipSync(readFileSync(join(pageDir, file)), { level: 9 }));
console.log(`the page's service worker: version ${version}`);
