// The page's side of Velmira Max. The program's own handlers run in the
// WebAssembly module (web/web_desktop.cpp); this script is the platform they
// run on: the boxes and their undo, the notices, the instruction pages, the
// clipboard and the key file picker, each as the module asks for it.
"use strict";

(() => {
  // The order of WindowId and BoxId in desktop/desktop_services.h.
  const WindowNames = ["Form1", "Form2", "Form3"];
  const BoxNames = ["Text1", "Text2", "Text3"];
  const Form1 = 0;
  const AnswerOk = 1; // ShowMessage's answer for OK; any other is not OK

  const byId = (id) => document.getElementById(id);
  const utf16 = new TextDecoder("utf-16le");
  const wasm = Uint8Array.from(atob(VelmiraMaxWasm), (c) => c.charCodeAt(0));

  let running = null; // the module, null while one starts
  let ending = false; // the program asked to end; its module stops next
  let changed = null; // during a call: each box's state before the call changed it
  let clearPending = false;

  // --- Texts to and from the module's memory, as UTF-16.

  function textFrom(module, pointer, length) {
    const text = utf16.decode(module.HEAPU8.subarray(pointer, pointer + 2 * length));
    if (!text.includes("\uFFFD")) return text;
    // The decoder makes U+FFFD of a lone surrogate, which the program must
    // see as it is to name it.
    const units = module.HEAPU16.subarray(pointer >> 1, (pointer >> 1) + length);
    let exact = "";
    for (let i = 0; i < units.length; i += 8192) {
      exact += String.fromCharCode.apply(null, units.subarray(i, i + 8192));
    }
    return exact;
  }

  // A copy of text in memory from malloc, for the module or the caller to free.
  function textTo(module, text) {
    const pointer = module._malloc(2 * text.length + 2);
    if (!pointer) throw new RangeError("out of memory");
    const units = module.HEAPU16;
    const base = pointer >> 1;
    for (let i = 0; i < text.length; i++) units[base + i] = text.charCodeAt(i);
    return pointer;
  }

  // --- Boxes. A text the program sets reads back exactly as it was set
  // until the user edits the box (a text area turns every CR into LF). The
  // program's replacements are steps of the box's undo: setting a text area's
  // value empties the browser's own undo, so these steps are kept here and
  // taken back by the box's undo (Ctrl+Z, its menu) and by the Undo button,
  // as long as the user has not edited the box since.

  let undoOrder = 0; // orders the undo steps of all boxes

  class Box {
    constructor(element) {
      this.element = element;
      this.exact = null;
      this.undo = [];
      this.redo = [];
      if (element instanceof HTMLTextAreaElement) {
        element.addEventListener("keydown", (event) => this.keyDown(event));
        element.addEventListener("beforeinput", (event) => this.beforeInput(event));
        element.addEventListener("input", () => this.edited());
      }
    }

    get text() {
      return this.exact ?? this.element.value.replace(/\n/g, "\r\n");
    }

    state() {
      return { value: this.element.value, exact: this.exact };
    }

    show(state) {
      this.element.value = state.value;
      this.exact = state.exact;
    }

    set(text) {
      if (changed && !changed.has(this)) {
        changed.set(this, { ...this.state(), undo: [...this.undo], redo: [...this.redo] });
      }
      this.undo.push({ ...this.state(), order: ++undoOrder });
      this.redo = [];
      this.show({ value: text, exact: text });
      showUndo();
    }

    // Back to the state before the call that changed it.
    takeBack(before) {
      this.show(before);
      this.undo = before.undo;
      this.redo = before.redo;
    }

    step(from, to) {
      const entry = from.pop();
      to.push({ ...this.state(), order: entry.order });
      this.show(entry);
      showUndo();
    }

    // The browser asks the box's undo only while its own undo has a step,
    // so its keys are taken here first: Ctrl+Z (Cmd+Z), and Ctrl+Shift+Z or
    // Ctrl+Y to redo.
    keyDown(event) {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = event.key.toLowerCase();
      if (key === "z") this.history(event, event.shiftKey ? "historyRedo" : "historyUndo");
      else if (key === "y" && !event.shiftKey) this.history(event, "historyRedo");
    }

    beforeInput(event) {
      this.history(event, event.inputType);
    }

    history(event, what) {
      if (what === "historyUndo" && this.undo.length > 0) {
        event.preventDefault();
        this.step(this.undo, this.redo);
      } else if (what === "historyRedo" && this.redo.length > 0) {
        event.preventDefault();
        this.step(this.redo, this.undo);
      }
    }

    edited() {
      this.exact = null;
      this.undo = [];
      this.redo = [];
      showUndo();
    }
  }

  const boxes = BoxNames.map((name) => new Box(byId(name)));

  // The Undo button takes back the latest replacement in any box.
  function latestUndo() {
    let latest = null;
    for (const box of boxes) {
      const top = box.undo[box.undo.length - 1];
      if (top && (!latest || top.order > latest.undo[latest.undo.length - 1].order)) latest = box;
    }
    return latest;
  }

  function showUndo() {
    byId("Undo").disabled = latestUndo() === null;
  }

  byId("Undo").addEventListener("click", () => {
    const box = latestUndo();
    if (box) box.step(box.undo, box.redo);
  });

  // --- The clipboard. Writing goes through a copy event, which the browser
  // allows while it handles the user's click and which replaces everything
  // on the clipboard at once.

  function copy(text) {
    let done = false;
    const put = (event) => {
      event.clipboardData.setData("text/plain", text);
      event.preventDefault();
      done = true;
    };
    document.addEventListener("copy", put, true);
    try {
      document.execCommand("copy");
    } catch {
      done = false;
    } finally {
      document.removeEventListener("copy", put, true);
    }
    return done;
  }

  // --- Notices: a modal box of the page's own, under the program's title.
  // The program goes on at once (every notice ignores its answer); nothing
  // on the page can be used until the box is closed.

  const notice = byId("Notice");
  const waiting = [];
  let focusAfter = null; // where the focus goes when the last notice closes
  let selectAfter = false;

  function showMessage(prompt, title, okCancel) {
    // Only a question waits for its answer, in the browser's own box.
    if (okCancel) return window.confirm(`${title}\n\n${prompt}`) ? AnswerOk : 0;
    waiting.push({ prompt, title });
    if (!notice.open) {
      focusAfter = document.activeElement;
      showNextNotice();
    }
    return AnswerOk;
  }

  function showNextNotice() {
    const next = waiting.shift();
    byId("NoticeTitle").textContent = next.title;
    byId("NoticePrompt").textContent = next.prompt.replace(/\r\n/g, "\n");
    notice.showModal();
    byId("NoticeOk").focus();
  }

  byId("NoticeOk").addEventListener("click", () => notice.close());
  notice.addEventListener("close", () => {
    if (waiting.length > 0) {
      showNextNotice();
      return;
    }
    const target = focusAfter;
    focusAfter = null;
    if (target && target.isConnected) focusOn(target);
  });

  function focusOn(element) {
    element.focus();
    if (selectAfter && element instanceof HTMLTextAreaElement) element.select();
    selectAfter = false;
  }

  // --- Windows. Form1 is the page's main part, its captions taken from the
  // program's layout; the instruction pages are built from theirs.

  function click(form, index) {
    run((module) => module._vlmax_click(form, index));
  }

  function fillForm1(layout) {
    document.title = layout.title;
    byId("Form1Title").textContent = layout.title;
    const special = { Command2: getClipboard, Command4: () => byId("KeyFile").click() };
    for (const control of layout.controls) {
      // The page has no Exit button (Command1): the browser closes its tab.
      const element = byId(control.name);
      if (!element) continue;
      switch (control.kind) {
        case "Label":
          element.textContent = control.caption;
          if (control.buddy) element.htmlFor = control.buddy;
          break;
        case "Button":
        case "OptionButton": {
          element.textContent = control.caption;
          const action = special[control.name];
          element.onclick = action ? () => action(control.index) : () => click(Form1, control.index);
          break;
        }
        case "Frame":
          element.querySelector("legend").textContent = control.caption;
          break;
        case "TextBox":
          if (control.accessibleName) byId(`${control.name}Label`).textContent = control.accessibleName;
          break;
      }
    }
  }

  function buildPage(form, layout) {
    const page = document.createElement("section");
    page.id = layout.name;
    page.className = "page";
    page.hidden = true;
    page.setAttribute("aria-labelledby", `${layout.name}Title`);
    const title = document.createElement("h2");
    title.id = `${layout.name}Title`;
    title.textContent = layout.title;
    const body = document.createElement("div");
    body.className = "page-body";
    const buttons = document.createElement("div");
    buttons.className = "buttons";
    const place = (a, b) => a.top - b.top || a.left - b.left;
    for (const control of [...layout.controls].sort(place)) {
      if (control.kind === "Button") continue;
      const bold = control.font && control.font.weight >= 700;
      const element = document.createElement(bold ? (control.font.points >= 12 ? "h3" : "h4") : "p");
      element.textContent = control.caption;
      body.append(element);
    }
    const pageButtons = layout.controls.filter((c) => c.kind === "Button");
    for (const control of [...pageButtons].sort((a, b) => a.left - b.left)) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = control.caption;
      button.dataset.tab = control.tab;
      button.addEventListener("click", () => click(form, control.index));
      buttons.append(button);
    }
    page.append(title, body, buttons);
    return page;
  }

  // The page shown last is in front; the others wait behind it.
  function showFront() {
    const pages = byId("Pages").children;
    for (let i = 0; i < pages.length; i++) pages[i].hidden = i !== pages.length - 1;
  }

  // The focus goes to the button with the lowest tab place ("Close").
  function focusFirstButton(page) {
    const buttons = [...page.querySelectorAll("button")];
    buttons.sort((a, b) => a.dataset.tab - b.dataset.tab);
    if (buttons.length > 0) buttons[0].focus();
  }

  function loadWindow(form, layout) {
    if (form === Form1) fillForm1(layout);
    else if (!byId(layout.name)) byId("Pages").append(buildPage(form, layout));
  }

  function showWindow(form) {
    if (form === Form1) {
      byId("Form1").hidden = false;
      return;
    }
    const page = byId(WindowNames[form]);
    byId("Pages").append(page);
    showFront();
    focusFirstButton(page);
  }

  function unloadWindow(form) {
    const page = byId(WindowNames[form]);
    if (!page) return;
    const hadFocus = page.contains(document.activeElement);
    page.remove();
    showFront();
    if (hadFocus) {
      const front = byId("Pages").lastElementChild;
      if (front) focusFirstButton(front);
      else byId("Command3").focus();
    }
  }

  // --- What the module calls (see the EM_JS functions of web_desktop.cpp).

  function bridge() {
    const page = { module: null };
    page.text = (pointer, length) => textFrom(page.module, pointer, length);
    page.toModule = (text, lengthAt) => {
      const pointer = textTo(page.module, text);
      page.module.HEAP32[lengthAt >> 2] = text.length;
      return pointer;
    };
    page.showMessage = showMessage;
    // Emptying and then filling the clipboard is one write; a clearing that
    // no text follows is done when the command has ended.
    page.clearClipboard = () => {
      clearPending = true;
      return true;
    };
    page.putClipboardText = (text) => {
      clearPending = false;
      return copy(text);
    };
    page.readBoxText = (box) => boxes[box].text;
    page.setBoxText = (box, text) => boxes[box].set(text);
    page.giveFocus = (box) => {
      if (notice.open) focusAfter = boxes[box].element;
      else focusOn(boxes[box].element);
    };
    page.setPointer = (form, busy) => document.documentElement.classList.toggle("busy", busy);
    page.loadWindow = loadWindow;
    page.showWindow = showWindow;
    page.unloadWindow = unloadWindow;
    // No plain text stays behind: the boxes are emptied and the pages closed.
    page.endProgram = () => {
      ending = true;
      for (const box of boxes) {
        box.show({ value: "", exact: null });
        box.undo = [];
        box.redo = [];
      }
      byId("Pages").replaceChildren();
      showUndo();
    };
    return page;
  }

  function start() {
    const page = bridge();
    return VelmiraMaxModule({ wasmBinary: wasm, page }).then((module) => {
      page.module = module;
      running = module;
      module._vlmax_start();
      byId("Stopped").hidden = true;
    });
  }

  function stopped(error) {
    const message = byId("Stopped");
    message.textContent = `Velmira Max cannot run in this browser: ${error}`;
    message.hidden = false;
    message.classList.add("now");
  }

  // Runs one event in the module. A module that runs out of memory stops in
  // the middle of the command: what the command had changed is taken back,
  // a fresh module takes over and says so.
  function run(call) {
    const module = running;
    if (!module) return;
    changed = new Map();
    clearPending = false;
    try {
      call(module);
      if (clearPending) copy("");
    } catch (error) {
      for (const [box, before] of changed) box.takeBack(before);
      showUndo();
      const outOfMemory =
        typeof error === "number" || error instanceof RangeError || error instanceof WebAssembly.RuntimeError;
      if (!ending && !outOfMemory) {
        stopped(error);
        throw error;
      }
      running = null;
      const wasEnding = ending;
      ending = false;
      start().then(() => {
        if (!wasEnding) run((fresh) => fresh._vlmax_out_of_memory());
      }, stopped);
    } finally {
      changed = null;
      clearPending = false;
    }
  }

  // --- "Get Clipboard" asks the browser for the clipboard's text first; a
  // browser that does not give it leaves the user the plain paste.

  async function getClipboard(index) {
    let text = null;
    try {
      if (navigator.clipboard && navigator.clipboard.readText) text = await navigator.clipboard.readText();
    } catch {
      text = null;
    }
    if (text === null) {
      selectAfter = true;
      run((module) => module._vlmax_paste_instead());
      return;
    }
    run((module) => {
      const pointer = textTo(module, text);
      module._vlmax_get_clipboard(index, pointer, text.length);
      module._free(pointer);
    });
  }

  // --- "Get Key": the whole file the user picks, byte for byte.

  byId("KeyFile").addEventListener("change", async () => {
    const input = byId("KeyFile");
    const file = input.files[0];
    input.value = ""; // so that picking the same file again is a change too
    if (!file) return;
    let bytes = null;
    let reason = null;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      reason = error.message || String(error);
    }
    run((module) => {
      const name = textTo(module, file.name);
      if (reason !== null) {
        const why = textTo(module, reason);
        module._vlmax_key_file(name, file.name.length, 0, 0, why, reason.length);
        module._free(why);
      } else {
        const pointer = module._malloc(bytes.length + 1);
        if (!pointer) throw new RangeError("out of memory");
        module.HEAPU8.set(bytes, pointer);
        module._vlmax_key_file(name, file.name.length, pointer, bytes.length, 0, 0);
        module._free(pointer);
        byId("Text3").value = file.name;
      }
      module._free(name);
    });
  });

  start().catch(stopped);
})();
