// The page's side of Velmira Max. The program's own handlers run in the
// WebAssembly module (desktop/web/web_desktop.cpp); this script is the platform they
// run on: the boxes and their undo, the notices, the instruction pages, the
// clipboard and the key file picker, each as the module asks for it.
"use strict";

(() => {
  // The page's whole script, the module's included, for the worker that runs
  // long commands: the same script, started from a blob: URL.
  const ownScript = typeof document === "undefined" ? null : document.currentScript.textContent;

  // The order of BoxId in services/ids.h; the windows' names come with their
  // plans (loadWindow).
  const BoxNames = ["Text1", "Text2", "Text3"];
  const Form1 = 0; // WindowId's first, the main window
  const AnswerOk = 1; // ShowMessage's answer for OK; any other is not OK

  const utf16 = new TextDecoder("utf-16le");
  const wasm = Uint8Array.from(atob(VelmiraMaxWasm), (c) => c.charCodeAt(0));
  // Commands on texts longer than this run in the worker, so that the page
  // goes on painting and taking keys meanwhile.
  const WorkerFrom = 1000000;

  if (typeof document === "undefined") {
    workerMain();
    return;
  }
  const byId = (id) => document.getElementById(id);

  let running = null; // the module, null while one starts
  let ended = false; // the program has ended; a fresh one starts after the event
  let clearPending = false;

  // --- Texts to and from the module's memory, as UTF-16.

  function textFrom(module, pointer, length) {
    return textOf(module.HEAPU8.subarray(pointer, pointer + 2 * length));
  }

  // The text of UTF-16 bytes (at an even offset of their buffer).
  function textOf(bytes) {
    const text = utf16.decode(bytes);
    if (!text.includes("\uFFFD")) return text;
    // The decoder makes U+FFFD of a lone surrogate, which the program must
    // see as it is to name it.
    const units = new Uint16Array(bytes.buffer, bytes.byteOffset, bytes.length >> 1);
    let exact = "";
    for (let i = 0; i < units.length; i += 8192) {
      exact += String.fromCharCode.apply(null, units.subarray(i, i + 8192));
    }
    return exact;
  }

  // A copy of text in memory from malloc, for the module or the caller to
  // free; 0 when memory ran out. (The browser has no encoder to UTF-16:
  // UTF-8 from TextEncoder, widened by the module, takes ten times as long
  // as this loop.)
  function textTo(module, text) {
    const pointer = module._malloc(2 * text.length + 2);
    if (!pointer) return 0;
    const units = module.HEAPU16;
    const base = pointer >> 1;
    for (let i = 0; i < text.length; i++) units[base + i] = text.charCodeAt(i);
    return pointer;
  }

  // A copy of UTF-16 bytes in memory from malloc, as textTo.
  function bytesTo(module, bytes) {
    const pointer = module._malloc(bytes.length + 2);
    if (pointer) module.HEAPU8.set(bytes, pointer);
    return pointer;
  }

  // The object the module calls (the EM_JS functions of web_desktop.cpp),
  // for the page and for the worker alike: the texts it is handed and the
  // ones it asks for cross as UTF-16 in its memory; each adds its own
  // handlers. start(ready) starts the module with it, calling ready(module)
  // just before the program starts.
  function moduleBridge() {
    const page = { module: null };
    page.text = (pointer, length) => textFrom(page.module, pointer, length);
    // A box's text: a string, or its UTF-16 bytes.
    page.toModule = (text, lengthAt) => {
      const string = typeof text === "string";
      const pointer = string ? textTo(page.module, text) : bytesTo(page.module, text);
      page.module.HEAP32[lengthAt >> 2] = string ? text.length : text.length >> 1;
      return pointer;
    };
    page.start = (ready) =>
      VelmiraMaxModule({ wasmBinary: wasm, page }).then((module) => {
        page.module = module;
        ready(module);
        module._vlmax_start();
        return module;
      });
    return page;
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
      this.holds = 0; // commands at work whose result will replace the text
      // The File Name box only shows the picked file's name.
      this.editable = element instanceof HTMLTextAreaElement;
      if (this.editable) {
        element.addEventListener("keydown", (event) => this.keyDown(event));
        element.addEventListener("beforeinput", (event) => this.beforeInput(event));
        element.addEventListener("input", () => this.edited());
      }
    }

    // The text the box shows, or will show once the event is handled: a
    // text the program sets goes into the element only then, after the
    // clipboard has been written, so that nothing lays out a long text
    // before the copy.
    get value() {
      return this.pending !== undefined ? this.pending : this.element.value;
    }

    // What the box shows, line breaks as CR LF.
    get shown() {
      return this.value.replace(/\n/g, "\r\n");
    }

    // The length of the box's text as the program reads it (line breaks
    // count two, as CR LF), now or once a paste of text has replaced the
    // selection; counted without moving the text.
    length(module, pasted = null) {
      // A paste goes into the element, where the selection is.
      const value = pasted === null ? this.value : this.element.value;
      const shown = value.length + breaksIn(value, 0, value.length);
      if (pasted === null) return module._vlmax_box_length(this.index, shown, 0, 0, 0);
      const { selectionStart: start, selectionEnd: end } = this.element;
      const at = start + breaksIn(value, 0, start);
      const removed = end - start + breaksIn(value, start, end);
      const added = pasted.replace(/\r\n?/g, "\n");
      const addedShown = added.length + breaksIn(added, 0, added.length);
      return module._vlmax_box_length(this.index, shown, at, removed, addedShown);
    }

    // A command at work will replace the text: until it ends, typing into
    // the box would only be lost in its result, or mixed into it.
    hold() {
      if (!this.editable || this.holds++ > 0) return;
      this.element.readOnly = true;
      this.element.setAttribute("aria-describedby", "BoxHeld");
      this.element.title = byId("BoxHeld").textContent;
    }

    release() {
      if (!this.editable || --this.holds > 0) return;
      this.element.readOnly = false;
      this.element.removeAttribute("aria-describedby");
      this.element.removeAttribute("title");
    }

    show(text) {
      if (this.editable) {
        this.undo.push({ value: this.value, order: ++undoOrder });
        this.redo = [];
      }
      this.pending = text;
      showUndo();
    }

    // Puts a text the program set into the element.
    flush() {
      if (this.pending === undefined) return;
      this.element.value = this.pending;
      this.pending = undefined;
      mayGetLong(this.element.value);
      if (this.editable) {
        this.element.setSelectionRange(0, 0);
        this.element.scrollTop = 0;
      }
      showCopy();
    }

    step(from, to) {
      const entry = from.pop();
      to.push({ value: this.value, order: entry.order });
      this.pending = undefined;
      this.element.value = entry.value;
      showUndo();
      showCopy();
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
      if (this.holds > 0) {
        if (what === "historyUndo" || what === "historyRedo") event.preventDefault();
        return;
      }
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
      this.pending = undefined;
      mayGetLong(this.element.value);
      showUndo();
      showCopy();
      run((module) => module._vlmax_box_edited(this.index));
    }

    clear() {
      this.pending = undefined;
      this.element.value = "";
      this.undo = [];
      this.redo = [];
    }
  }

  const boxes = BoxNames.map((name, index) => new Box(index, byId(name)));

  // The line breaks (LF) in text from start to end.
  function breaksIn(text, start, end) {
    let count = 0;
    for (let at = text.indexOf("\n", start); at !== -1 && at < end; at = text.indexOf("\n", at + 1)) count++;
    return count;
  }

  // The length of a text from outside (a clipboard, a file) once it is in a
  // box, as the program counts it: every line break, CR LF, CR or LF, two.
  function lengthInBox(text) {
    const lines = text.replace(/\r\n?/g, "\n");
    return lines.length + breaksIn(lines, 0, lines.length);
  }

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

  byId("Undo").addEventListener("click", () =>
    whenIdle(() => {
      const box = latestUndo();
      if (box) box.step(box.undo, box.redo);
    }));

  function showCopy() {
    byId("Copy").disabled = boxes[0].value.length === 0;
    showSaveAndShare();
  }

  // --- The clipboard. A write is started inside the user's click, where
  // every browser allows it: navigator.clipboard.write with a text that
  // follows once the command has made it, or, where the browser has no
  // ClipboardItem, writeText or a copy event with the text at hand. Neither
  // lays out the box. What the browser refuses, the user is told.

  // A write that waits for its text: resolve(text) writes it, cancel()
  // writes nothing; done settles with true when the text is on the
  // clipboard. Null where the browser cannot write later.
  function openClipboardWrite() {
    if (typeof ClipboardItem === "undefined" || !navigator.clipboard || !navigator.clipboard.write) return null;
    let give;
    let drop;
    const text = new Promise((resolve, reject) => {
      give = resolve;
      drop = reject;
    });
    text.catch(() => {});
    let done;
    try {
      const blob = text.then((t) => new Blob([t], { type: "text/plain" }));
      done = navigator.clipboard.write([new ClipboardItem({ "text/plain": blob })]).then(() => true, () => false);
    } catch {
      return null;
    }
    let used = false;
    return {
      resolve: (t) => {
        used = true;
        give(t);
        return done;
      },
      cancel: () => {
        if (!used) drop(new Error("nothing to copy"));
      },
    };
  }

  // Writes text now: a copy event first (its answer is known at once, and
  // it works only inside the click), else writeText. Settles with true when
  // the text is on the clipboard.
  function writeNow(text) {
    if (copyByEvent(text)) return Promise.resolve(true);
    if (!navigator.clipboard || !navigator.clipboard.writeText) return Promise.resolve(false);
    try {
      return navigator.clipboard.writeText(text).then(() => true, () => false);
    } catch {
      return Promise.resolve(false);
    }
  }

  // The Copy button: the main box's text as the program reads it, once more.
  byId("Copy").addEventListener("click", () => {
    if (!running) return;
    const text = readBox(running, 0);
    if (text === null) return;
    let written;
    try {
      written = navigator.clipboard && navigator.clipboard.writeText
        ? navigator.clipboard.writeText(text).then(() => true, () => copyByEvent(text))
        : Promise.resolve(copyByEvent(text));
    } catch {
      written = Promise.resolve(copyByEvent(text));
    }
    written.then((ok) => {
      if (!ok) run((module) => module._vlmax_clipboard_refused(0));
    });
  });

  function copyByEvent(text) {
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

  // While a clipboard write that the program counts on is not yet done, its
  // notices wait: when the browser refuses the write, the program's word
  // that the text is on the clipboard would be false.
  let held = null;

  function showMessage(prompt, title, okCancel) {
    // Only a question waits for its answer, in the browser's own box.
    if (okCancel) return window.confirm(`${title}\n\n${prompt}`) ? AnswerOk : 0;
    if (held) {
      held.push({ prompt, title });
      return AnswerOk;
    }
    showNotice(prompt, title);
    return AnswerOk;
  }

  function showNotice(prompt, title) {
    waiting.push({ prompt, title });
    if (!notice.open) {
      focusAfter = document.activeElement;
      showNextNotice();
    }
  }

  function showNextNotice() {
    const next = waiting.shift();
    byId("NoticeTitle").textContent = next.title;
    byId("NoticePrompt").textContent = next.prompt.replace(/\r\n/g, "\n");
    notice.showModal();
    byId("NoticeOk").focus();
  }

  // What follows a notice is done as it closes, not in its "close" event,
  // which comes in a task of its own: keys typed in between (Tab, then
  // Space) would reach the control the focus goes back to only after them.
  function noticeClosed() {
    if (waiting.length > 0) {
      showNextNotice();
      return;
    }
    const target = focusAfter;
    focusAfter = null;
    if (target && target.isConnected) focusOn(target);
  }
  let closedHere = 0; // "close" events still to come for notices closed here
  function closeNotice() {
    if (!notice.open) return;
    closedHere++;
    notice.close();
    noticeClosed();
  }
  byId("NoticeOk").addEventListener("click", closeNotice);
  // Escape: the notice closes here too.
  notice.addEventListener("cancel", (event) => {
    event.preventDefault();
    closeNotice();
  });
  notice.addEventListener("close", () => {
    if (closedHere > 0) {
      closedHere--;
      return;
    }
    noticeClosed();
  });

  function focusOn(element) {
    element.focus();
    if (selectAfter && element instanceof HTMLTextAreaElement) element.select();
    selectAfter = false;
  }

  // --- Windows. Form1 is the page's main part, its captions taken from the
  // window's plan; the instruction pages are built from theirs.

  function click(form, index) {
    run((module) => module._vlmax_click(form, index));
  }

  function fillForm1(plan) {
    document.title = plan.title;
    byId("Form1Title").textContent = plan.title;
    for (const control of plan.controls) {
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
          element.onclick = (event) => pressed(control, event);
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

  // A button of Form1. Encode and decode show that they work before they
  // start; every command clicked while another works waits for it.
  function pressed(control, event) {
    switch (control.name) {
      case "Command4":
        byId("KeyFile").click(); // the picker opens now; the file waits its turn
        return;
      case "Command2": {
        // Asked for inside the click, where browsers allow it.
        const reading = readClipboard();
        whenIdle(() => getClipboard(reading), [boxes[0]]);
        return;
      }
      case "Option1":
      case "Option2": {
        // The copy is opened inside the click too: a command that waits its
        // turn would open it outside, where WebKit refuses it.
        const write = openClipboardWrite();
        whenIdle(() => longCommand(control, event.currentTarget, write), [boxes[0]]);
        return;
      }
      default:
        whenIdle(() => click(Form1, control.index));
    }
  }

  function buildPage(form, plan) {
    const page = document.createElement("section");
    page.id = plan.name;
    page.className = "page";
    page.hidden = true;
    page.dataset.firstFocus = plan.firstFocus;
    page.setAttribute("aria-labelledby", `${plan.name}Title`);
    const title = document.createElement("h2");
    title.id = `${plan.name}Title`;
    title.textContent = plan.title;
    const body = document.createElement("div");
    body.className = "page-body";
    const buttons = document.createElement("div");
    buttons.className = "buttons";
    const place = (a, b) => a.top - b.top || a.left - b.left;
    // The bold captions are the page's headings, the largest first: h3 below
    // the page's title, then h4.
    const sizes = [...new Set(plan.controls.filter(bold).map((c) => c.font.points))].sort((a, b) => b - a);
    for (const control of [...plan.controls].sort(place)) {
      if (control.kind === "Button") continue;
      const level = bold(control) ? Math.min(3 + sizes.indexOf(control.font.points), 6) : 0;
      const element = document.createElement(level ? `h${level}` : "p");
      element.textContent = control.caption;
      element.dataset.control = control.name;
      body.append(element);
    }
    if (plan.name === "Form2") addSampleKey(body);
    const pageButtons = plan.controls.filter((c) => c.kind === "Button");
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

  function bold(control) {
    return control.kind === "Label" && control.font && control.font.weight >= 700;
  }

  // The page shown last is in front; the others wait behind it.
  function showFront() {
    const pages = byId("Pages").children;
    for (let i = 0; i < pages.length; i++) pages[i].hidden = i !== pages.length - 1;
  }

  // The focus goes to the control that the window's plan gives it first
  // ("Close"), without scrolling there: the page is read from its top.
  function focusFirst(page) {
    const first = page.querySelector(`[data-control="${page.dataset.firstFocus}"]`);
    if (first) first.focus({ preventScroll: true });
  }

  function showTop(page) {
    const top = page.getBoundingClientRect().top;
    if (top < 0 || top > window.innerHeight) page.scrollIntoView({ block: "start" });
  }

  let form1FirstFocus = null;
  const windowNames = []; // each window's name, from its plan, by its id
  function loadWindow(form, plan) {
    windowNames[form] = plan.name;
    if (form === Form1) {
      fillForm1(plan);
      form1FirstFocus = plan.firstFocus;
    }
    else if (!byId(plan.name)) byId("Pages").append(buildPage(form, plan));
  }

  function showWindow(form) {
    if (form === Form1) {
      byId("Form1").hidden = false;
      // The File Name box, the desktop's first, is reached through Get Key.
      const first = form1FirstFocus === "Text3" ? byId("Command4") : byId(form1FirstFocus);
      if (first) first.focus();
      return;
    }
    const page = byId(windowNames[form]);
    byId("Pages").append(page);
    showFront();
    focusFirst(page);
    showTop(page);
  }

  function unloadWindow(form) {
    if (form === Form1) {
      byId("Form1").hidden = true;
      return;
    }
    const page = byId(windowNames[form]);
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

  // The clipboard write of the event being handled: one opened in the click
  // (see longCommand), and what the program asked of it.
  let clipboardWrite = null;
  let clipboardText = null; // the text put, or "" to empty it
  let clipboardCleared = false;

  // The write is started at once; the notices that follow wait for its end.
  function putClipboardText(text) {
    clipboardText = text;
    clipboardCleared = false;
    startClipboardWrite();
    return true;
  }

  let lastShown = null; // the text the module put into a box last

  function bridge() {
    const page = moduleBridge();
    page.showMessage = showMessage;
    // Emptying and then filling the clipboard is one write; a clearing that
    // no text follows is done when the event has been handled.
    page.clearClipboard = () => {
      clipboardText = "";
      clipboardCleared = true;
      return true;
    };
    page.putClipboardText = (pointer, length) => putClipboardText(page.text(pointer, length));
    page.boxShows = (box) => boxes[box].shown;
    page.showInBox = (box, pointer, length) => {
      lastShown = page.text(pointer, length);
      boxes[box].show(lastShown);
    };
    page.giveFocus = (box) => {
      // The File Name box is reached through "Get Key".
      const element = BoxNames[box] === "Text3" ? byId("Command4") : boxes[box].element;
      if (notice.open) focusAfter = element;
      else focusOn(element);
    };
    page.setPointer = () => {}; // the page shows its own busy state (setBusy)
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
      showCopy();
    };
    return page;
  }

  // The write of clipboardText, begun while the event is handled: through the
  // write opened in the click, else now. Its notices wait until it is done.
  let writing = null;
  function startClipboardWrite() {
    const text = clipboardText;
    const cleared = clipboardCleared;
    clipboardText = null;
    const write = clipboardWrite;
    clipboardWrite = null;
    const done = write ? write.resolve(text) : writeNow(text);
    if (!held) held = [];
    writing = done.then((ok) => ({ ok, cleared }));
  }

  // After the event: the boxes show what was set, and when a clipboard write
  // is under way its notices wait for it.
  function endOfEvent() {
    if (clipboardText !== null) startClipboardWrite();
    if (clipboardWrite) clipboardWrite.cancel();
    clipboardWrite = null;
    for (const box of boxes) box.flush();
    if (!writing) return Promise.resolve();
    const outcome = writing;
    writing = null;
    return outcome.then(({ ok, cleared }) => {
      const notices = held || [];
      held = null;
      if (ok) {
        for (const n of notices) showNotice(n.prompt, n.title);
      } else {
        // What the program said of the clipboard is not so: the browser's
        // refusal is shown instead, and the result stays in the box.
        afterStart(() => run((module) => module._vlmax_clipboard_refused(cleared ? 1 : 0)));
      }
    });
  }

  let starting = null;
  function afterStart(call) {
    if (starting) starting.then(call);
    else call();
  }

  function start() {
    starting = bridge().start((module) => {
      running = module;
      starting = null;
    }).then(() => {
      byId("Stopped").hidden = true;
      for (const box of boxes) box.flush();
    });
    return starting;
  }

  function stopped(error) {
    const message = byId("Stopped");
    message.textContent = `Velmira Max cannot run in this browser: ${error}`;
    message.hidden = false;
    message.classList.add("now");
  }

  // Runs one event in the module. Whatever a handler throws, the desktop core
  // catches and reports; what reaches here is a fault of the page itself.
  // Settles when the event's clipboard write is done.
  function run(call) {
    const module = running;
    if (!module) return Promise.resolve();
    clipboardText = null;
    clipboardCleared = false;
    let after;
    try {
      call(module);
    } catch (error) {
      running = null;
      stopped(error);
      throw error;
    } finally {
      after = endOfEvent();
    }
    if (ended) {
      ended = false;
      running = null;
      start().catch(stopped);
    }
    return after;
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

  // The same with UTF-16 bytes.
  function withBytes(module, bytes, call) {
    const pointer = bytesTo(module, bytes);
    if (!pointer) {
      module._vlmax_out_of_memory();
      return;
    }
    call(pointer, bytes.length >> 1);
    module._free(pointer);
  }

  // The box's text as the program reads it; null when memory ran out.
  function readBox(module, box) {
    return readBoxAs(module, box, (pointer, length) => textFrom(module, pointer, length));
  }

  // The same as UTF-16 bytes in a buffer of their own.
  function readBoxBytes(module, box) {
    return readBoxAs(module, box, (pointer, length) => module.HEAPU8.slice(pointer, pointer + 2 * length).buffer);
  }

  function readBoxAs(module, box, take) {
    const lengthAt = module._malloc(4);
    const pointer = module._vlmax_read_box(box, lengthAt);
    const length = module.HEAP32[lengthAt >> 2];
    module._free(lengthAt);
    if (!pointer) {
      module._vlmax_out_of_memory();
      return null;
    }
    const text = take(pointer, length);
    module._free(pointer);
    return text;
  }

  // --- One command at a time. A command that waits for the browser (a
  // clipboard read, a file, the worker) keeps the page busy; a command
  // clicked meanwhile runs after it, in the order clicked.

  let busy = false;
  const queue = [];

  // replaces: the boxes whose text the command will replace, which take no
  // typing while it works.
  function whenIdle(command, replaces = []) {
    if (busy) {
      queue.push([command, replaces]);
      return;
    }
    busy = true;
    for (const box of replaces) box.hold();
    let done;
    try {
      done = Promise.resolve(command());
    } catch (error) {
      done = Promise.reject(error);
    }
    done.catch(() => {}).finally(() => {
      busy = false;
      setBusy(false);
      // Keys pressed while the result went into the box wait until it is
      // painted; only then does the box take them, after the result.
      afterPaint().then(() => {
        for (const box of replaces) box.release();
      });
      if (queue.length > 0) whenIdle(...queue.shift());
    });
  }

  function setBusy(on) {
    document.documentElement.classList.toggle("busy", on);
    byId("Busy").hidden = !on;
    byId("Form1").setAttribute("aria-busy", on ? "true" : "false");
  }

  // Resolves once the browser has painted what was changed before.
  function afterPaint() {
    return new Promise((resolve) => {
      let done = false;
      const go = () => {
        if (!done) {
          done = true;
          resolve();
        }
      };
      requestAnimationFrame(() => setTimeout(go, 0));
      setTimeout(go, 200); // a page in the background paints no frames
    });
  }

  // Encode and decode: with the clipboard write opened inside the click
  // (null where the browser has none), the busy state painted, then the
  // work, in the worker when the texts are long.
  async function longCommand(control, button, write) {
    const module = running;
    if (!module) {
      if (write) write.cancel();
      return;
    }
    const length = boxes[0].length(module);
    if (module._vlmax_text_refused(length, control.name === "Option1" ? 1 : 0)) {
      if (write) write.cancel();
      await run(() => {}); // shows the notice
      button.focus();
      return;
    }
    // The worker starts while the busy state is painted, unless a long text
    // has started it already.
    const long = length + boxes[1].value.length > WorkerFrom;
    if (long) workerReady();
    setBusy(true);
    await afterPaint();
    try {
      if (long && (await workerReady())) {
        await inWorker(control, write);
      } else {
        await run((m) => {
          clipboardWrite = write; // for this event alone: see endOfEvent
          m._vlmax_click(Form1, control.index);
        });
      }
    } finally {
      if (write) write.cancel(); // nothing to copy: the write opened in the click writes nothing
    }
  }

  // --- The worker: a second program in the same script, which runs the
  // command on the texts that this one reads, and tells what the command
  // did; this program then does it, in order.

  let worker = null;
  let workerFailed = false;
  let workerAnswer = null;

  // A box holds a text that a command may well run in the worker: the
  // worker starts now, so that it is ready at the click.
  function mayGetLong(text) {
    if (2 * text.length > WorkerFrom) workerReady();
  }

  function workerReady() {
    if (workerFailed) return Promise.resolve(false);
    if (worker) return worker.ready;
    try {
      const url = URL.createObjectURL(new Blob([ownScript], { type: "text/javascript" }));
      const w = new Worker(url);
      worker = {
        w,
        ready: new Promise((resolve) => {
          w.onmessage = (event) => {
            if (event.data.ready) {
              document.documentElement.dataset.worker = "ready";
              resolve(true);
              return;
            }
            if (workerAnswer) workerAnswer.resolve(event.data);
          };
          w.onerror = (event) => {
            event.preventDefault();
            document.documentElement.dataset.worker = "failed";
            workerFailed = true;
            worker = null;
            resolve(false);
            if (workerAnswer) workerAnswer.reject(new Error("the worker stopped"));
          };
        }),
      };
      return worker.ready;
    } catch {
      document.documentElement.dataset.worker = "failed";
      workerFailed = true;
      return Promise.resolve(false);
    }
  }

  // The texts go to the worker and back as UTF-16 bytes in buffers that are
  // handed over, not copied.
  async function inWorker(control, write) {
    const module = running;
    const texts = [readBoxBytes(module, 0), readBoxBytes(module, 1)];
    if (texts.includes(null)) return run(() => {});
    const answer = new Promise((resolve, reject) => {
      workerAnswer = { resolve, reject };
    });
    worker.w.postMessage({ index: control.index, texts }, texts);
    document.documentElement.dataset.worker = "working"; // has the texts; the boxes are free
    let effects;
    try {
      effects = (await answer).effects;
    } catch {
      // The worker is gone (its memory ran out): the command runs here.
      return run((m) => {
        clipboardWrite = write;
        m._vlmax_click(Form1, control.index);
      });
    } finally {
      workerAnswer = null;
      if (!workerFailed) document.documentElement.dataset.worker = "ready";
    }
    let lastBox = null;
    return run((m) => {
      clipboardWrite = write;
      for (const effect of effects) {
        switch (effect.kind) {
          case "box": {
            const bytes = new Uint8Array(effect.bytes);
            lastShown = null;
            withBytes(m, bytes, (p, n) => m._vlmax_set_box(effect.box, p, n));
            lastBox = lastShown !== null ? lastShown : textOf(bytes);
            break;
          }
          case "clear":
            page.clearClipboard();
            break;
          case "put":
            putClipboardText(effect.sameAsBox ? lastBox : effect.text);
            break;
          case "notice":
            showMessage(effect.prompt, effect.title, false);
            break;
          case "focus":
            page.giveFocus(effect.box);
            break;
        }
      }
    });
  }

  // --- "Get Clipboard" asks the browser for the clipboard's text inside the
  // click; a browser that does not give it leaves the user the plain paste.

  function readClipboard() {
    try {
      if (navigator.clipboard && navigator.clipboard.readText) {
        return navigator.clipboard.readText().then((t) => t, () => null);
      }
    } catch {
      // as below
    }
    return Promise.resolve(null);
  }

  async function getClipboard(reading) {
    const text = await reading;
    if (text === null) {
      selectAfter = true;
      return run((module) => module._vlmax_paste_instead());
    }
    return run((module) => {
      if (module._vlmax_text_refused(lengthInBox(text), 0)) return;
      withText(module, text, (pointer, length) => module._vlmax_get_clipboard(pointer, length));
    });
  }

  // A paste into a box that would make its text longer than the page holds
  // is refused with the same notice. The selection gives way to the paste.
  for (const box of boxes.filter((b) => b.editable)) {
    box.element.addEventListener("paste", (event) => {
      if (!running || box.element.readOnly) return;
      const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
      const length = box.length(running, text);
      if (length > running._vlmax_text_limit()) {
        event.preventDefault();
        run((module) => module._vlmax_text_refused(length, 0));
      }
    });
  }

  // --- "Get Key": the whole file the user picks, byte for byte; one larger
  // than a key file may be is refused from its size, unread.

  // A file input's pick, given to a command that replaces the box; the
  // input is emptied, so that picking the same file again is a change too.
  function onFilePicked(inputId, command, box) {
    const input = byId(inputId);
    input.addEventListener("change", () => {
      const file = input.files[0];
      input.value = "";
      if (file) whenIdle(() => command(file), [box]);
    });
  }

  onFilePicked("KeyFile", (file) => keyFile(file), boxes[1]);

  async function keyFile(file) {
    let refused = false;
    await run((module) =>
      withText(module, file.name, (name, nameLength) => {
        refused = module._vlmax_key_file_refused(name, nameLength, file.size) !== 0;
      }));
    if (refused) return;
    let bytes = null;
    let reason = null;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      reason = error.message || String(error);
    }
    await run((module) =>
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
  }

  // --- The sample key: fox.txt as the desktop program comes with it, CR LF
  // and all (the build puts its bytes into the page), given to "Get Key" as
  // if it had been picked. A fox.txt saved by hand would end in the
  // editor's line break, and so be another key.

  function addSampleKey(body) {
    const sentence = body.querySelector('[data-control="Label8"]');
    if (!sentence) return;
    const button = document.createElement("button");
    button.type = "button";
    button.id = "SampleKey";
    button.textContent = "Sample Key";
    button.addEventListener("click", () => {
      const bytes = Uint8Array.from(atob(VelmiraMaxSampleKey), (c) => c.charCodeAt(0));
      whenIdle(() => keyFile(new File([bytes], "fox.txt", { type: "text/plain" })));
    });
    sentence.after(button);
  }

  // --- Files and sharing, for a phone: a text from a file into the main
  // box, the main box's text into a file, or to another app.

  function showSaveAndShare() {
    const empty = boxes[0].value.length === 0;
    byId("SaveText").disabled = empty;
    byId("Share").disabled = empty;
  }
  byId("Share").hidden = typeof navigator.share !== "function";

  // The page's own notices, under the program's title.
  function pageNotice(prompt) {
    showNotice(prompt, document.title);
  }

  byId("OpenText").addEventListener("click", () => byId("TextFile").click());
  onFilePicked("TextFile", (file) => openText(file), boxes[0]);

  // A text file's characters: UTF-8 or UTF-16 as its byte order mark says,
  // else UTF-8 where it is valid UTF-8, else Windows-1252 (Notepad's ANSI),
  // which gives every byte a character.
  function textOfFile(bytes) {
    const has = (...mark) => mark.every((b, i) => bytes[i] === b);
    if (has(0xff, 0xfe)) return new TextDecoder("utf-16le").decode(bytes);
    if (has(0xfe, 0xff)) return new TextDecoder("utf-16be").decode(bytes);
    try {
      return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    } catch {
      return new TextDecoder("windows-1252").decode(bytes);
    }
  }

  async function openText(file) {
    let text;
    try {
      text = textOfFile(new Uint8Array(await file.arrayBuffer()));
    } catch (error) {
      pageNotice(`Velmira Max could not read "${file.name}": ${error.message || error}`);
      return;
    }
    await run((module) => {
      if (module._vlmax_text_refused(lengthInBox(text), 0)) return;
      withText(module, text, (pointer, length) => module._vlmax_set_box(0, pointer, length));
    });
    if (boxes[0].value === text.replace(/\r\n?/g, "\n")) focusOn(boxes[0].element);
  }

  // The main box's text as the program reads it (line breaks as CR LF), in
  // UTF-8, through the browser's download.
  byId("SaveText").addEventListener("click", () => {
    if (!running) return;
    const text = readBox(running, 0);
    if (text === null) return; // the program said that memory ran out
    const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = "velmira-max.txt";
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });

  // The share sheet opens only inside the click.
  byId("Share").addEventListener("click", () => {
    if (!running) return;
    const text = readBox(running, 0);
    if (text === null) return;
    let shared;
    try {
      shared = navigator.share({ text });
    } catch (error) {
      shared = Promise.reject(error);
    }
    shared.catch((error) => {
      if (error && error.name === "AbortError") return; // the user closed the share sheet
      pageNotice(`The browser did not share the text: ${(error && error.message) || error}`);
    });
  });

  const page = bridge();
  start().catch(stopped);

  // Whether bytes (UTF-16) hold the length characters at pointer in memory.
  function sameUnits(bytes, memory, pointer, length) {
    if (bytes.length !== 2 * length) return false;
    const wide = bytes.length % 4 === 0 && pointer % 4 === 0;
    const a = wide ? new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length >> 2) : bytes;
    const b = wide ? new Uint32Array(memory.buffer, pointer, bytes.length >> 2) : memory.subarray(pointer, pointer + bytes.length);
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // --- The worker's side: the same program, whose boxes are the texts it is
  // sent and whose every effect is told back.

  function workerMain() {
    const effects = [];
    const none = new Uint8Array(0);
    const shown = [none, none, none]; // UTF-16 bytes
    const page = moduleBridge();
    page.showMessage = (prompt, title) => {
      effects.push({ kind: "notice", prompt, title });
      return AnswerOk;
    };
    page.clearClipboard = () => {
      effects.push({ kind: "clear" });
      return true;
    };
    page.putClipboardText = (pointer, length) => {
      // The code text is the box's: it is sent once.
      if (sameUnits(shown[0], page.module.HEAPU8, pointer, length)) effects.push({ kind: "put", sameAsBox: true });
      else effects.push({ kind: "put", text: page.text(pointer, length) });
      return true;
    };
    page.boxShows = (box) => shown[box];
    page.showInBox = (box, pointer, length) => {
      shown[box] = page.module.HEAPU8.slice(pointer, pointer + 2 * length);
      effects.push({ kind: "box", box, bytes: shown[box].buffer });
    };
    page.giveFocus = (box) => effects.push({ kind: "focus", box });
    page.setPointer = () => {};
    page.loadWindow = () => {};
    page.showWindow = () => {};
    page.unloadWindow = () => {};
    page.closeEveryWindow = () => {};
    page.start(() => {}).then((module) => {
      self.onmessage = (event) => {
        const { index, texts } = event.data;
        texts.forEach((buffer, box) => {
          const bytes = new Uint8Array(buffer);
          const pointer = bytesTo(module, bytes);
          if (pointer) {
            module._vlmax_set_box(box, pointer, bytes.length >> 1);
            module._free(pointer);
          }
        });
        effects.length = 0;
        module._vlmax_click(Form1, index);
        // The boxes' texts are handed over: each command sets them afresh.
        const sent = effects.splice(0);
        self.postMessage({ effects: sent }, sent.filter((e) => e.kind === "box").map((e) => e.bytes));
      };
      self.postMessage({ ready: true });
    });
  }
})();
