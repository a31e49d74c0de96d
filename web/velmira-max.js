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
  let ended = false; // the program has ended; a fresh one starts after the event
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

  // A copy of text in memory from malloc, for the module or the caller to
  // free; 0 when memory ran out.
  function textTo(module, text) {
    const pointer = module._malloc(2 * text.length + 2);
    if (!pointer) return 0;
    const units = module.HEAPU16;
    const base = pointer >> 1;
    for (let i = 0; i < text.length; i++) units[base + i] = text.charCodeAt(i);
    return pointer;
  }

  // --- Boxes. The program's replacements are steps of the box's undo:
  // setting a text area's value empties the browser's own undo, so these
  // steps are kept here and taken back by the box's undo (Ctrl+Z, its menu)
  // and by the Undo button, as long as the user has not edited the box
  // since. Which text the program reads back (the one it set, or what the
  // box shows) the desktop core decides; the page tells it of every change.

  let undoOrder = 0; // orders the undo steps of all boxes

  class Box {
    constructor(index, element) {
      this.index = index;
      this.element = element;
      this.undo = [];
      this.redo = [];
      // The File Name box only shows the picked file's name.
      this.editable = element instanceof HTMLTextAreaElement;
      if (this.editable) {
        element.addEventListener("keydown", (event) => this.keyDown(event));
        element.addEventListener("beforeinput", (event) => this.beforeInput(event));
        element.addEventListener("input", () => this.edited());
      }
    }

    // What the box shows, line breaks as CR LF.
    get shown() {
      return this.element.value.replace(/\n/g, "\r\n");
    }

    show(text) {
      if (this.editable) {
        this.undo.push({ value: this.element.value, order: ++undoOrder });
        this.redo = [];
      }
      this.element.value = text;
      showUndo();
    }

    step(from, to) {
      const entry = from.pop();
      to.push({ value: this.element.value, order: entry.order });
      this.element.value = entry.value;
      showUndo();
      run((module) => module._vlmax_box_edited(this.index));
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
      this.undo = [];
      this.redo = [];
      showUndo();
      run((module) => module._vlmax_box_edited(this.index));
    }

    clear() {
      this.element.value = "";
      this.undo = [];
      this.redo = [];
    }
  }

  const boxes = BoxNames.map((name, index) => new Box(index, byId(name)));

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
          element.onclick = action || (() => click(Form1, control.index));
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
    page.dataset.firstFocus = layout.firstFocus;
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
      button.dataset.control = control.name;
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

  // The focus goes to the control that the window's plan gives it first
  // ("Close").
  function focusFirst(page) {
    const first = page.querySelector(`[data-control="${page.dataset.firstFocus}"]`);
    if (first) first.focus();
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
    focusFirst(page);
  }

  function unloadWindow(form) {
    if (form === Form1) {
      byId("Form1").hidden = true;
      return;
    }
    const page = byId(WindowNames[form]);
    if (!page) return;
    const hadFocus = page.contains(document.activeElement);
    page.remove();
    showFront();
    if (hadFocus) {
      const front = byId("Pages").lastElementChild;
      if (front) focusFirst(front);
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
    // no text follows is done when the event has been handled.
    page.clearClipboard = () => {
      clearPending = true;
      return true;
    };
    page.putClipboardText = (text) => {
      clearPending = false;
      return copy(text);
    };
    page.boxShows = (box) => boxes[box].shown;
    page.showInBox = (box, text) => boxes[box].show(text);
    page.giveFocus = (box) => {
      // The File Name box is reached through "Get Key".
      const element = BoxNames[box] === "Text3" ? byId("Command4") : boxes[box].element;
      if (notice.open) focusAfter = element;
      else focusOn(element);
    };
    page.setPointer = (form, busy) => document.documentElement.classList.toggle("busy", busy);
    page.loadWindow = loadWindow;
    page.showWindow = showWindow;
    page.unloadWindow = unloadWindow;
    // A page cannot close its tab; no text stays behind, and the program
    // starts afresh.
    page.closeEveryWindow = () => {
      ended = true;
      for (const box of boxes) box.clear();
      byId("Pages").replaceChildren();
      byId("Form1").hidden = true;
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

  // Runs one event in the module. Whatever a handler throws, the desktop core
  // catches and reports; what reaches here is a fault of the page itself.
  function run(call) {
    const module = running;
    if (!module) return;
    clearPending = false;
    try {
      call(module);
      if (clearPending) copy("");
    } catch (error) {
      running = null;
      stopped(error);
      throw error;
    } finally {
      clearPending = false;
    }
    if (ended) {
      ended = false;
      running = null;
      start().catch(stopped);
    }
  }

  // A text for the module for the length of call; when there is no memory
  // for it, the program says so instead.
  function withText(module, text, call) {
    const pointer = textTo(module, text);
    if (!pointer) {
      module._vlmax_out_of_memory();
      return;
    }
    call(pointer, text.length);
    module._free(pointer);
  }

  // --- "Get Clipboard" asks the browser for the clipboard's text first; a
  // browser that does not give it leaves the user the plain paste.

  async function getClipboard() {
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
    run((module) => withText(module, text, (pointer, length) => module._vlmax_get_clipboard(pointer, length)));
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
    run((module) =>
      withText(module, file.name, (name, nameLength) => {
        if (reason !== null) {
          withText(module, reason, (why, whyLength) =>
            module._vlmax_key_file(name, nameLength, 0, 0, why, whyLength));
          return;
        }
        const pointer = module._malloc(bytes.length + 1);
        if (!pointer) {
          module._vlmax_out_of_memory();
          return;
        }
        module.HEAPU8.set(bytes, pointer);
        module._vlmax_key_file(name, nameLength, pointer, bytes.length, 0, 0);
        module._free(pointer);
      }));
  });

  start().catch(stopped);
})();
