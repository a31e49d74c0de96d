// Puts the page together: the HTML template with the style, the Emscripten
// module's script, its WebAssembly as base64 and the page's own script
// inline, the sample key fox.txt as base64 (its bytes, CR LF and all), the
// program's icon and its 180-pixel touch icon (a PNG that the build draws)
// as PNG data URLs, and a Content-Security-Policy
// that allows exactly that inline style and script, and nothing from anywhere.
//
// Beside the page it writes O.sha256, its SHA-256 in the form that
// "sha256sum -c" checks, and prints the sum.
//
//   node assemble.mjs --template T --style S --script J --module M --wasm W --icon X --touch-icon P
//                     --sample-key K --version V --out O
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { basename } from "node:path";
import { deflateSync } from "node:zlib";

function options(argv) {
  const result = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith("--") || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    result[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of ["template", "style", "script", "module", "wasm", "icon", "touch-icon", "sample-key", "version", "out"]) {
    if (!result[name]) throw new Error(`--${name} is missing`);
  }
  return result;
}

// --- The icon: an XPM with one character per pixel, "None" as transparent.

function readXpm(text) {
  const strings = [...text.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
  const [width, height, colourCount, perPixel] = strings[0].split(/\s+/).map(Number);
  if (perPixel !== 1) throw new Error("the icon must use one character per pixel");
  const colours = new Map();
  for (const line of strings.slice(1, 1 + colourCount)) {
    const value = line.slice(1).trim().replace(/^c\s+/, "");
    const rgba = value === "None" ? [0, 0, 0, 0] : [...Buffer.from(value.slice(1), "hex"), 255];
    colours.set(line[0], rgba);
  }
  const rows = strings.slice(1 + colourCount, 1 + colourCount + height);
  if (rows.length !== height || rows.some((r) => r.length !== width)) throw new Error("the icon's rows do not match its size");
  return { width, height, pixel: (x, y) => colours.get(rows[y][x]) };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function png({ width, height, pixel }) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits per channel, RGBA
  const raw = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; y++) {
    const row = y * (1 + width * 4);
    for (let x = 0; x < width; x++) raw.set(pixel(x, y), row + 1 + x * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk("IHDR", header),
    pngChunk("IDAT", deflateSync(raw, { level: 9 })),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

// --- The page.

function sha256(text) {
  return "'sha256-" + createHash("sha256").update(text, "utf8").digest("base64") + "'";
}

function fill(template, name, value) {
  const parts = template.split(`@${name}@`);
  if (parts.length < 2) throw new Error(`the template must hold @${name}@`);
  return parts.join(value);
}

const args = options(process.argv.slice(2));
const style = readFileSync(args.style, "utf8");
const wasm = readFileSync(args.wasm);
const script = [
  readFileSync(args.module, "utf8"),
  `var VelmiraMaxWasm = "${wasm.toString("base64")}";`,
  `var VelmiraMaxSampleKey = "${readFileSync(args["sample-key"]).toString("base64")}";`,
  readFileSync(args.script, "utf8"),
].join("\n");
for (const [name, text] of [["style", style], ["script", script]]) {
  if (/<\/(style|script)/i.test(text)) throw new Error(`the ${name} must not hold a closing tag`);
}

// Nothing may be loaded, sent or framed: no connections, no forms, no base
// URL; only the page's own inline style and script, its WebAssembly, its
// icon as a data URL, and the worker that the script starts from its own
// text through a blob: URL.
const policy = [
  "default-src 'none'",
  `script-src ${sha256(script)} 'wasm-unsafe-eval'`,
  `style-src ${sha256(style)}`,
  "img-src data:",
  "worker-src blob:",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

let page = readFileSync(args.template, "utf8");
page = fill(page, "CSP", policy);
page = fill(page, "ICON", "data:image/png;base64," + png(readXpm(readFileSync(args.icon, "latin1"))).toString("base64"));
const touchIcon = readFileSync(args["touch-icon"]);
if (!touchIcon.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) {
  throw new Error(`${args["touch-icon"]} is not a PNG`);
}
page = fill(page, "TOUCHICON", "data:image/png;base64," + touchIcon.toString("base64"));
page = fill(page, "STYLE", style);
page = fill(page, "VERSION", args.version);
page = fill(page, "SCRIPT", script);
writeFileSync(args.out, page);
const sum = createHash("sha256").update(page, "utf8").digest("hex");
writeFileSync(`${args.out}.sha256`, `${sum}  ${basename(args.out)}\n`);
console.log(`${args.out}: ${Buffer.byteLength(page)} bytes (WebAssembly ${wasm.length} bytes)`);
console.log(`SHA-256 ${sum}  ${basename(args.out)}`);
