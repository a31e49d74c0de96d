// Times the web edition in headless Chromium and Firefox (both through
// puppeteer-core): encode and decode of 1 MB and 10 MB messages, from the
// click to the result painted and to the clipboard written, the time per
// key typed into the main box after a 1 MB encode, and vlmax-cli on the same
// input in the same run. The anchor of each, measured in the same run: a
// bare text area of the main box's size and font, set the same result
// (the code text, or the message) by a button's click, click to painted.
// Prints medians, the page's ratio to that anchor, and the page's size.
//
//   VLMAX_PAGE  the page (build-web/velmira-max.html)
//   VLMAX_CLI   vlmax-cli (build/vlmax-cli)
//   REPEAT      runs of each (3)
//   SIZES       message lengths in characters ("1000000 10000000")
//   ENGINES     "chromium firefox" unless told
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import puppeteer from "puppeteer-core";

const PAGE = resolve(process.env.VLMAX_PAGE || "build-web/velmira-max.html");
const CLI = resolve(process.env.VLMAX_CLI || "build/vlmax-cli");
const REPEAT = Number(process.env.REPEAT || 3);
const SIZES = (process.env.SIZES || "1000000 10000000").split(/\s+/).map(Number);
const ENGINES = (process.env.ENGINES || "chromium firefox").split(/\s+/).filter(Boolean);
const KEY = "Zwölf Boxkämpfer";
const LINE = "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich, für 5 €.\r\n";
const TIMEOUT = 600000;

const work = mkdtempSync(join(tmpdir(), "vlmax-web-bench-"));
const keyFile = join(work, "key.txt");
writeFileSync(keyFile, Buffer.from(KEY, "latin1"));

function cli(command, text) {
  const start = process.hrtime.bigint();
  const out = execFileSync(CLI, [command, "--key-file", keyFile], { input: Buffer.from(text, "utf8"), maxBuffer: 1 << 30 });
  return [out.toString("utf8").replace(/\n$/, ""), Number(process.hrtime.bigint() - start) / 1e6];
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function launch(engine) {
  const profile = mkdtempSync(join(tmpdir(), `vlmax-bench-${engine}-`));
  const common = { headless: true, userDataDir: profile, protocolTimeout: TIMEOUT };
  const browser = engine === "firefox"
    ? await puppeteer.launch({
      ...common,
      browser: "firefox",
      executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
      extraPrefsFirefox: { "dom.events.testing.asyncClipboard": true },
    })
    : await puppeteer.launch({
      ...common,
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      args: ["--no-first-run", "--disable-gpu", "--disable-dev-shm-usage",
        ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [])],
    });
  if (engine === "chromium") {
    const context = browser.defaultBrowserContext();
    await context.overridePermissions(pathToFileURL(PAGE).origin === "null" ? "file://" : pathToFileURL(PAGE).origin,
      ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]).catch(() => {});
  }
  const page = await browser.newPage();
  page.setDefaultTimeout(TIMEOUT);
  return { browser, page, profile };
}

// In the page: the click's time, the first frame painted after the main box
// shows the result, and the moment the clipboard write settled.
const WATCH = `(() => {
  const box = document.getElementById('Text1');
  const before = box.value;
  const clip = navigator.clipboard || {};
  const wrap = (name) => { const f = clip[name].bind(clip); clip[name] = (...a) => { const p = f(...a);
    p.then(() => { window.vlmaxTimes.clipboard = performance.now(); }, () => {}); return p; }; };
  if (clip.write && !clip.vlmaxWrapped) { wrap('write'); wrap('writeText'); clip.vlmaxWrapped = true; }
  window.vlmaxTimes = {};
  document.addEventListener('click', (e) => { window.vlmaxTimes.click = e.timeStamp; }, { capture: true, once: true });
  const look = () => {
    if (box.value !== before) {
      requestAnimationFrame(() => setTimeout(() => { window.vlmaxTimes.painted = performance.now(); }));
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})()`;

// The bare text area: a page of its own, of the main box's size and font,
// whose button sets the result held ready in the page.
const BARE = join(work, "bare.html");
async function bareBox(page) {
  await page.goto(pathToFileURL(PAGE).href);
  await page.waitForFunction("!document.getElementById('Form1').hidden");
  const look = await page.evaluate(() => {
    const box = document.getElementById("Text1");
    const style = getComputedStyle(box);
    return { width: box.offsetWidth, height: box.offsetHeight, font: style.font, padding: style.padding };
  });
  writeFileSync(BARE, `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<textarea id="Text1" spellcheck="false" style="display:block;box-sizing:border-box;width:${look.width}px;height:${look.height}px;font:${look.font};padding:${look.padding}"></textarea>
<button type="button" id="Set">Set</button>
<script>document.getElementById("Set").onclick = () => { document.getElementById("Text1").value = window.result; };</script>
</body></html>`);
}

async function bare(page, result) {
  await page.goto(pathToFileURL(BARE).href);
  await page.evaluate((text) => { window.result = text; }, result.replace(/\r\n/g, "\n"));
  await page.evaluate(WATCH);
  await page.click("#Set");
  await page.waitForFunction("window.vlmaxTimes.painted", { timeout: TIMEOUT, polling: 50 });
  const t = await page.evaluate("window.vlmaxTimes");
  return t.painted - t.click;
}

async function command(page, option, message) {
  await page.goto(pathToFileURL(PAGE).href);
  await page.waitForFunction("!document.getElementById('Form1').hidden");
  await page.evaluate((text, key) => {
    for (const [id, value] of [["Text1", text], ["Text2", key]]) {
      const box = document.getElementById(id);
      box.value = value;
      box.dispatchEvent(new InputEvent("input", { inputType: "insertFromPaste" }));
    }
  }, message.replace(/\r\n/g, "\n"), KEY);
  await page.evaluate(WATCH);
  await page.click(`#${option}`);
  await page.waitForFunction("document.getElementById('Notice').open && window.vlmaxTimes.painted", { timeout: TIMEOUT, polling: 50 });
  const t = await page.evaluate("window.vlmaxTimes");
  await page.click("#NoticeOk");
  return { painted: t.painted - t.click, clipboard: t.clipboard ? t.clipboard - t.click : NaN };
}

// After a 1 MB encode: keys typed at the end of the code text, each from its
// keydown to the frame painted after it.
async function typing(page, message) {
  await command(page, "Option1", message);
  await page.evaluate(() => {
    const box = document.getElementById("Text1");
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
    window.keyTimes = [];
    box.addEventListener("keydown", (e) => {
      const start = e.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.keyTimes.push(performance.now() - start)));
    });
  });
  for (let i = 0; i < 20; i++) {
    await page.keyboard.type("x");
    await page.waitForFunction(`window.keyTimes.length > ${i}`, { polling: 20 });
  }
  return median(await page.evaluate("window.keyTimes"));
}

const rows = [];
for (const engine of ENGINES) {
  const { browser, page, profile } = await launch(engine);
  try {
    await bareBox(page);
    for (const size of SIZES) {
      const message = LINE.repeat(Math.ceil(size / LINE.length)).slice(0, size);
      const [code, cliEncode] = cli("encode", message);
      const [, cliDecode] = cli("decode", code);
      for (const [op, option, input, result, cliMs] of [["encode", "Option1", message, code, cliEncode],
        ["decode", "Option2", code, message, cliDecode]]) {
        const painted = [];
        const clipboard = [];
        const anchor = [];
        // The page and the bare text area take turns.
        for (let i = 0; i < REPEAT; i++) {
          const r = await command(page, option, input);
          painted.push(r.painted);
          clipboard.push(r.clipboard);
          anchor.push(await bare(page, result));
        }
        rows.push({ engine, size, op, painted: median(painted), clipboard: median(clipboard), bare: median(anchor), cli: cliMs });
      }
    }
    const message = LINE.repeat(Math.ceil(1000000 / LINE.length)).slice(0, 1000000);
    rows.push({ engine, key: await typing(page, message) });
  } finally {
    await browser.close().catch(() => {});
    rmSync(profile, { recursive: true, force: true });
  }
}
rmSync(work, { recursive: true, force: true });

console.log(`median of ${REPEAT} runs; times from the click, in ms`);
console.log("bare: a bare text area of the main box's size set the same result; x bare: painted / bare");
console.log(`${"engine".padEnd(9)} ${"chars".padStart(9)} ${"op".padEnd(7)} ${"painted".padStart(9)} ${"clipboard".padStart(10)} ${"bare".padStart(7)} ${"x bare".padStart(7)} ${"vlmax-cli".padStart(10)} ${"x cli".padStart(7)}`);
for (const r of rows.filter((x) => x.op)) {
  console.log(`${r.engine.padEnd(9)} ${String(r.size).padStart(9)} ${r.op.padEnd(7)} ${r.painted.toFixed(0).padStart(9)} ${r.clipboard.toFixed(0).padStart(10)} ${r.bare.toFixed(0).padStart(7)} ${(r.painted / r.bare).toFixed(2).padStart(7)} ${r.cli.toFixed(0).padStart(10)} ${(r.painted / r.cli).toFixed(1).padStart(7)}`);
}
for (const r of rows.filter((x) => x.key !== undefined)) {
  console.log(`${r.engine}: a key typed into the code text of 1000000 characters, keydown to painted: ${r.key.toFixed(1)} ms (median of 20)`);
}
console.log(`page size: ${statSync(PAGE).size} bytes`);
