// The web edition in the two other browser engines: Firefox over WebDriver
// BiDi (puppeteer-core) and WebKitGTK's MiniBrowser through WebKitWebDriver,
// on the X server that the caller gives (DISPLAY). The cases that matter most
// to a reader on another browser: code texts against vlmax-cli both ways, ten
// million characters onto the clipboard, a key file over 16 MiB, Clear, the
// keyboard alone and a phone's width.
//
//   VLMAX_PAGE     the page (build-web/velmira-max.html)
//   VLMAX_CLI      vlmax-cli (build/vlmax-cli)
//   VLMAX_NOTICES  vlmax-notices (build/vlmax-notices): the page's texts as
//                  the program words them
//   ENGINES        which engines: "firefox webkit" unless told
//   SCREENSHOTS    where the screenshots go (build-web/screenshots)
//   VLMAX_TEST_TIME_SCALE  makes every wait's bound that many times longer
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, openSync, ftruncateSync, closeSync } from "node:fs";
import { cpus, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import { pathToFileURL } from "node:url";
import { createServer } from "node:net";

import puppeteer from "puppeteer-core";

const PAGE = resolve(process.env.VLMAX_PAGE || "build-web/velmira-max.html");
const CLI = resolve(process.env.VLMAX_CLI || "build/vlmax-cli");
const NOTICES = resolve(process.env.VLMAX_NOTICES || "build/vlmax-notices");
const SCREENSHOTS = resolve(process.env.SCREENSHOTS || "build-web/screenshots");
const ENGINES = (process.env.ENGINES || "firefox webkit").split(/\s+/).filter(Boolean);

// Every bound grows on a machine with fewer cores, or when told.
const SCALE = Number(process.env.VLMAX_TEST_TIME_SCALE) || Math.max(1, 4 / cpus().length);
const WAIT = 20000 * SCALE;
const LONG_WAIT = 240000 * SCALE;

// The web page's text of that name as the program words it (line breaks as
// LF); the unit tests pin the texts themselves.
const says = (name, ...values) =>
  execFileSync(NOTICES, ["web", name, ...values.map(String)]).toString("utf8");
const CODE_ON_CLIPBOARD = says("CodeOnClipboard");
const PLAIN_ON_CLIPBOARD = says("PlainOnClipboard");
// Typed through each engine's own keyboard (WebKitGTK's under Xvfb types
// no dash of its own; the em dash comes in the code text case).
const MESSAGE = "Grüße aus Köln, 5 € das Stück, crème\nZweite Zeile";
const DASHED = "Grüße aus Köln, 5 € das Stück — crème\nZweite Zeile";
const KEY = "Schlüssel für €";

const work = mkdtempSync(join(tmpdir(), "vlmax-web-engines-"));
const crlf = (text) => text.replace(/\n/g, "\r\n");

function cli(command, text, keyFile) {
  const out = execFileSync(CLI, [command, "--key-file", keyFile], { input: Buffer.from(text, "utf8"), maxBuffer: 1 << 30 });
  const s = out.toString("utf8");
  return command === "encode" ? s.replace(/\n$/, "") : s;
}

function keyFile(bytes, name) {
  const path = join(work, name);
  writeFileSync(path, bytes);
  return path;
}

const FNV = `(t) => { let h = 0x811c9dc5; for (let i = 0; i < t.length; i++) { h ^= t.charCodeAt(i); h = Math.imul(h, 0x01000193) >>> 0; } return h; }`;
const fnv = eval(FNV); // the same function, here

async function until(condition, what, ms = WAIT) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`waited ${ms / 1000} s for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// --- Firefox through puppeteer-core (WebDriver BiDi).

class FirefoxPage {
  static async launch() {
    const self = new FirefoxPage();
    self.profile = mkdtempSync(join(tmpdir(), "vlmax-web-firefox-"));
    self.browser = await puppeteer.launch({
      browser: "firefox",
      executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
      headless: true,
      userDataDir: self.profile,
      protocolTimeout: LONG_WAIT,
      extraPrefsFirefox: {
        // The tests read and write the clipboard without the paste menu.
        "dom.events.testing.asyncClipboard": true,
        "dom.events.asyncClipboard.clipboardItem": true,
        "dom.events.asyncClipboard.readText": true,
      },
    });
    self.page = await self.browser.newPage();
    self.page.setDefaultTimeout(LONG_WAIT);
    self.page.on("dialog", (dialog) => {
      self.question = dialog.message();
      (self.answer ? dialog.accept() : dialog.dismiss()).catch(() => {});
    });
    return self;
  }
  async open() {
    await this.page.goto(pathToFileURL(PAGE).href);
    await until(() => this.js("!document.getElementById('Form1').hidden"), "the main window");
  }
  js(expression) {
    return this.page.evaluate(`(${expression})`);
  }
  async click(id) {
    await this.page.click(`#${id}`);
  }
  async type(id, text) {
    await this.page.focus(`#${id}`);
    await this.page.keyboard.type(text);
  }
  async key(name) {
    await this.page.keyboard.press(name);
  }
  async upload(id, path) {
    const input = await this.page.$(`#${id}`);
    await input.uploadFile(path);
  }
  async clipboard() {
    return this.page.evaluate(() => navigator.clipboard.readText());
  }
  async clipboardDigest() {
    return this.page.evaluate(`navigator.clipboard.readText().then(t => [t.length, (${FNV})(t)])`);
  }
  async setClipboard(text) {
    await this.page.evaluate((t) => navigator.clipboard.writeText(t), text);
  }
  async phone() {
    await this.page.setViewport({ width: 360, height: 740, deviceScaleFactor: 2, isMobile: true });
  }
  async screenshot(name) {
    mkdirSync(SCREENSHOTS, { recursive: true });
    await this.page.screenshot({ path: join(SCREENSHOTS, name) });
  }
  async quit() {
    await this.browser.close().catch(() => {});
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// --- WebKitGTK's MiniBrowser through WebKitWebDriver (classic WebDriver).

const ELEMENT = "element-6066-11e4-a52f-4a5e30ad7a32";

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
    server.on("error", fail);
  });
}

class WebKitPage {
  // args: MiniBrowser's own options besides --automation.
  static async launch(args = []) {
    if (!process.env.DISPLAY) throw new Error("WebKitGTK needs an X server: DISPLAY is not set");
    const self = new WebKitPage();
    const port = await freePort();
    self.driver = spawn(process.env.WEBKIT_DRIVER || "WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      stdio: "ignore",
    });
    self.base = `http://127.0.0.1:${port}`;
    await until(() => fetch(`${self.base}/status`).then((r) => r.ok, () => false), "WebKitWebDriver");
    const session = await self.send("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": {
            binary: process.env.MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
            args: ["--automation", ...args],
          },
          timeouts: { script: LONG_WAIT, pageLoad: WAIT, implicit: 0 },
        },
      },
    });
    self.session = `/session/${session.sessionId}`;
    await self.send("POST", `${self.session}/window/rect`, { width: 1280, height: 900 }).catch(() => {});
    return self;
  }
  async send(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(LONG_WAIT),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  async open() {
    await this.send("POST", `${this.session}/url`, { url: pathToFileURL(PAGE).href });
    await until(() => this.js("!document.getElementById('Form1').hidden"), "the main window");
  }
  js(expression) {
    return this.send("POST", `${this.session}/execute/sync`, { script: `return (${expression});`, args: [] });
  }
  async element(id) {
    const found = await this.send("POST", `${this.session}/element`, { using: "css selector", value: `#${id}` });
    return found[ELEMENT] || found.ELEMENT || Object.values(found)[0];
  }
  async click(id) {
    await this.send("POST", `${this.session}/element/${await this.element(id)}/click`, {});
  }
  // A line feed is the Enter key.
  async type(id, text) {
    await this.send("POST", `${this.session}/element/${await this.element(id)}/value`, {
      text: text.replace(/\n/g, "\uE007"),
    });
  }
  async upload(id, path) {
    await this.send("POST", `${this.session}/element/${await this.element(id)}/value`, { text: path });
  }
  async key(name) {
    const keys = { Tab: "\uE004", Enter: "\uE007", Space: " " };
    const value = keys[name] || name;
    await this.send("POST", `${this.session}/actions`, {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }],
    });
  }
  // The X server's clipboard, which MiniBrowser's holds.
  async clipboard() {
    try {
      return execFileSync("xclip", ["-o", "-selection", "clipboard"], {
        maxBuffer: 1 << 30,
        timeout: WAIT,
        stdio: ["ignore", "pipe", "ignore"],
      }).toString("utf8");
    } catch {
      return "";
    }
  }
  async clipboardDigest() {
    const text = await this.clipboard();
    return [text.length, fnv(text)];
  }
  // An owner of the X clipboard that offers text as that target alone, until
  // stop() is called.
  async offerClipboard(text, target) {
    const xclip = spawn("xclip", ["-i", "-selection", "clipboard", "-t", target, "-loops", "0"], {
      stdio: ["pipe", "ignore", "ignore"],
    });
    xclip.stdin.end(text);
    await until(async () => (await this.clipboard()) === text, "the clipboard's text");
    return { stop: () => xclip.kill() };
  }
  async setClipboard(text) {
    const xclip = spawn("xclip", ["-i", "-selection", "clipboard", "-loops", "0"], { stdio: ["pipe", "ignore", "ignore"] });
    xclip.stdin.end(text);
    await until(async () => (await this.clipboard()) === text, "the clipboard's text");
  }
  async answerQuestion(accept) {
    await until(() => this.send("GET", `${this.session}/alert/text`).then((t) => (this.question = t), () => false), "a question");
    await this.send("POST", `${this.session}/alert/${accept ? "accept" : "dismiss"}`, {});
  }
  async phone() {
    await this.send("POST", `${this.session}/window/rect`, { width: 360, height: 740 });
  }
  async screenshot(name) {
    mkdirSync(SCREENSHOTS, { recursive: true });
    const png = await this.send("GET", `${this.session}/screenshot`);
    writeFileSync(join(SCREENSHOTS, name), Buffer.from(png, "base64"));
  }
  async quit() {
    await this.send("DELETE", this.session).catch(() => {});
    this.driver.kill();
  }
}

const launchers = { firefox: FirefoxPage, webkit: WebKitPage };

// --- The cases, the same in each engine.

async function notice(p, ms = WAIT) {
  await until(() => p.js("document.getElementById('Notice').open"), "a notice", ms);
  const prompt = await p.js("document.getElementById('NoticePrompt').textContent");
  await p.click("NoticeOk");
  await until(() => p.js("!document.getElementById('Notice').open"), "the notice to close");
  return prompt;
}

function setText(p, id, text) {
  return p.js(`(() => { const b = document.getElementById(${JSON.stringify(id)}); b.value = ${JSON.stringify(text)};
    b.dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste'})); return true; })()`);
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let p;
    const typedKey = keyFile(Buffer.from("Schl\xfcssel f\xfcr \x80", "latin1"), "typed-key.txt");
    before(async () => {
      p = await launchers[engine].launch();
    });
    after(async () => {
      if (p) await p.quit();
    });

    it("encodes a typed message as vlmax-cli does, onto the clipboard", async () => {
      await p.open();
      await p.type("Text1", MESSAGE);
      await p.type("Text2", KEY);
      assert.equal(await p.js("document.getElementById('Text1').value"), MESSAGE);
      await p.click("Option1");
      assert.equal(await notice(p), CODE_ON_CLIPBOARD);
      const expected = cli("encode", crlf(MESSAGE), typedKey);
      assert.equal(await p.js("document.getElementById('Text1').value"), expected);
      assert.equal(await p.clipboard(), expected);
      await p.screenshot(`web-${engine}.png`);
    });

    it("decodes vlmax-cli's code text, onto the clipboard", async () => {
      await p.open();
      const code = cli("encode", crlf(DASHED), typedKey);
      await setText(p, "Text1", code);
      await p.type("Text2", KEY);
      await p.click("Option2");
      assert.equal(await notice(p), PLAIN_ON_CLIPBOARD);
      assert.equal(await p.js("document.getElementById('Text1').value"), DASHED);
      assert.equal(await p.clipboard(), crlf(DASHED));
    });

    it("puts the code text of ten million characters on the clipboard", async () => {
      await p.open();
      const line = "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich, für 5 €.\r\n";
      const message = line.repeat(10000000 / line.length + 1).slice(0, 10000000);
      const expected = cli("encode", message, typedKey);
      await setText(p, "Text1", message.replace(/\r\n/g, "\n"));
      await p.type("Text2", KEY);
      await p.click("Option1");
      await until(() => p.js("!document.getElementById('Busy').hidden || document.getElementById('Notice').open"), "the busy bar");
      assert.equal(await notice(p, LONG_WAIT), CODE_ON_CLIPBOARD);
      assert.equal(await p.js("document.documentElement.dataset.worker"), "ready");
      assert.deepEqual(await p.clipboardDigest(), [expected.length, fnv(expected)]);
    });

    it("Get Clipboard keeps the main box when the browser reads no text", { skip: engine !== "webkit" }, async () => {
      // The option stands for the user's yes to the browser's question
      // before it lets the page read the clipboard.
      const q = await WebKitPage.launch(["--javascript-can-access-clipboard=true"]);
      let owner = null;
      try {
        await q.open();
        await q.type("Text1", "kept");
        // WebKitGTK reads no text from an owner that offers only UTF8_STRING.
        owner = await q.offerClipboard(crlf(MESSAGE), "UTF8_STRING");
        await q.click("Command2");
        assert.equal(await notice(q), says("ClipboardWithoutText"));
        assert.equal(await q.js("document.getElementById('Text1').value"), "kept");
        assert.equal(await q.js("document.activeElement.id"), "Text1");
        owner.stop();
        // It gives the text of text/plain;charset=utf-8, with CR LF as LF,
        // which the program then encodes as it came.
        owner = await q.offerClipboard(crlf(MESSAGE), "text/plain;charset=utf-8");
        await q.click("Command2");
        await until(async () => (await q.js("document.getElementById('Text1').value")) === MESSAGE, "the clipboard's text");
        await q.type("Text2", KEY);
        await q.click("Option1");
        assert.equal(await notice(q), CODE_ON_CLIPBOARD);
        assert.equal(await q.js("document.getElementById('Text1').value"), cli("encode", MESSAGE, typedKey));
      } finally {
        if (owner) owner.stop();
        await q.quit();
      }
    });

    it("copies the result of a command clicked while another works", async () => {
      // A million characters and more: the encode runs in the worker, as
      // long as it takes a click to come while it works.
      const line = "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich, für 5 €.\n";
      for (const size of [1000000, 3000000, 9000000]) {
        await p.open();
        const message = line.repeat(size / line.length + 1).slice(0, size);
        await setText(p, "Text1", message);
        await p.type("Text2", KEY);
        await p.js(`(() => { window.decodeClickedWhileBusy = null; document.addEventListener("click", (e) => {
          if (e.target.id === "Option2") window.decodeClickedWhileBusy = document.documentElement.classList.contains("busy");
        }, true); return true; })()`);
        await p.click("Option1");
        await until(() => p.js("document.documentElement.classList.contains('busy') || document.getElementById('Notice').open"),
          "the encode at work");
        // Decode waits for the encode, and copies as its click allowed.
        await p.click("Option2").catch(() => {}); // a notice in front: too late
        if (!(await p.js("window.decodeClickedWhileBusy"))) {
          await notice(p, LONG_WAIT);
          continue;
        }
        // The copy opened in the click may end the encode's, still waiting
        // for its text (WebKit's does): the page then says that one was not
        // allowed. The second notice may open as the first closes.
        await until(() => p.js("document.getElementById('Notice').open"), "a notice", LONG_WAIT);
        const first = await p.js("document.getElementById('NoticePrompt').textContent");
        assert.ok([CODE_ON_CLIPBOARD, says("ClipboardBusyResultInBox")].includes(first), first);
        await p.click("NoticeOk");
        await until(() => p.js(`!document.getElementById('Notice').open
          || document.getElementById('NoticePrompt').textContent !== ${JSON.stringify(first)}`), "the first notice to close");
        assert.equal(await notice(p, LONG_WAIT), PLAIN_ON_CLIPBOARD);
        assert.deepEqual(await p.clipboardDigest(), [crlf(message).length, fnv(crlf(message))]);
        return;
      }
      assert.fail("every encode ended before Decode could be clicked");
    });

    it("refuses a key file over 16 MiB from its size", async () => {
      await p.open();
      const path = join(work, "big.txt");
      const fd = openSync(path, "w");
      ftruncateSync(fd, 17 << 20); // sparse: nothing written
      closeSync(fd);
      await p.upload("KeyFile", path);
      assert.equal(await notice(p), says("KeyFileTooLarge", "big.txt", 17 << 20));
      assert.equal(await p.js("document.getElementById('Text3').value"), "big");
    });

    it("Clear empties the boxes and the clipboard after asking", async () => {
      await p.open();
      await p.type("Text1", "Hello");
      await p.type("Text2", "fox");
      await p.click("Option1");
      assert.equal(await notice(p), CODE_ON_CLIPBOARD);
      if (p.answerQuestion) {
        await p.click("Command1");
        await p.answerQuestion(true);
      } else {
        p.answer = true;
        await p.click("Command1");
      }
      await until(() => p.js("document.getElementById('Text1').value === '' && document.getElementById('Text2').value === ''"
        + " && !document.getElementById('Form1').hidden"), "empty boxes");
      assert.ok(p.question.replace(/\r\n/g, "\n").includes(says("ExitQuestion")), p.question);
      await until(async () => (await p.clipboard()) === "", "an empty clipboard");
    });

    it("works with the keyboard alone", async () => {
      await p.open();
      assert.equal(await p.js("document.activeElement.id"), "Command4");
      const order = [];
      for (let i = 0; i < 7; i++) {
        await p.key("Tab");
        order.push(await p.js("document.activeElement.id"));
      }
      assert.deepEqual(order, ["Command2", "Text1", "Option1", "Option2", "Text2", "Command1", "Command3"]);
      await p.type("Text1", "Hello");
      await p.type("Text2", "fox");
      await p.js("document.getElementById('Option1').focus()");
      await p.key("Enter");
      await until(() => p.js("document.getElementById('Notice').open"), "a notice");
      assert.equal(await p.js("document.activeElement.id"), "NoticeOk");
      await p.key("Enter");
      await until(() => p.js("!document.getElementById('Notice').open"), "the notice to close");
      // The page gives the focus back once the browser has told it of the closing.
      await until(() => p.js("document.activeElement.id === 'Option1'"), "the focus back on Option1");
      assert.match(await p.js("document.getElementById('Text1').value"), /^VLMax /);
    });

    it("fits a phone's width", async () => {
      await p.phone();
      await p.open();
      const width = await p.js("document.documentElement.clientWidth");
      assert.ok(width <= 480, `the window is ${width} px wide`);
      assert.ok((await p.js("document.documentElement.scrollWidth")) <= width);
      for (const id of ["Text1", "Command2", "Text2", "Command4", "Option1", "Option2", "Command1", "Command3"]) {
        const [left, right, w, h] = await p.js(
          `(() => { const r = document.getElementById('${id}').getBoundingClientRect(); return [r.left, r.right, r.width, r.height]; })()`);
        assert.ok(left >= 0 && right <= width, `${id} lies inside the window`);
        assert.ok(w >= 48 && h >= 48, `${id} is at least 48 px square`);
      }
      await p.screenshot(`web-${engine}-phone.png`);
    });
  });
}

after(() => rmSync(work, { recursive: true, force: true }));
