"""The web edition in headless Chromium, used as a person would: opened from
disk with the network off, typed into, clicked, given a key file, and its
code texts checked against vlmax-cli in both directions.

  VLMAX_PAGE   the page (build-web/velmira-max.html)
  VLMAX_CLI    vlmax-cli (build/vlmax-cli)
  VLMAX_NOTICES  vlmax-notices (build/vlmax-notices), the page's texts as the
               program words them
  SCREENSHOTS  where the screenshots go (build-web/screenshots)
"""

import base64
import functools
import http.server
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import LONG_WAIT_SECONDS, Browser, Cli, Page, fnv, stop_after  # noqa: E402

PAGE = pathlib.Path(os.environ.get("VLMAX_PAGE", "build-web/velmira-max.html")).resolve()
CLI = Cli(os.environ.get("VLMAX_CLI", "build/vlmax-cli"))
SCREENSHOTS = pathlib.Path(os.environ.get("SCREENSHOTS", "build-web/screenshots")).resolve()

NOTICES = os.environ.get("VLMAX_NOTICES", "build/vlmax-notices")
# The sample key as the desktop program comes with it.
FOX_TXT = pathlib.Path(__file__).resolve().parents[2] / "resources" / "fox.txt"


@functools.cache
def says(name, *values):
    """The web page's text of that name, as the program words it (line breaks
    as LF); the texts themselves are pinned by the unit tests."""
    return subprocess.run([NOTICES, "web", name, *map(str, values)], check=True, capture_output=True,
                          text=True, encoding="utf-8").stdout


TITLE = says("Title")
CODE_ON_CLIPBOARD = says("CodeOnClipboard")
PLAIN_ON_CLIPBOARD = says("PlainOnClipboard")
CANNOT_DECODE = says("CannotDecode")

# Accents, a decomposed "é" (NFC makes it one character), the euro sign, a
# dash and a line break: every one has a Windows-1252 byte.
MESSAGE = "Grüße aus Köln, 5 € das Stück — Cafe\u0301 crème\nZweite Zeile"
KEY = "Schlüssel für €"


def crlf(text):
    return text.replace("\n", "\r\n")


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.browser.offline()
        cls.browser.allow_clipboard()
        cls.work = tempfile.TemporaryDirectory(prefix="vlmax-web-test-")
        cls.page = Page(cls.browser, PAGE.as_uri())

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.work.cleanup()

    def setUp(self):
        self.page.open()

    def key_file(self, content, name="key.txt"):
        path = os.path.join(self.work.name, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def typed_key_file(self):
        """The bytes of KEY as the page turns the typed key into 8-bit text."""
        return self.key_file(KEY.encode("cp1252"), "typed-key.txt")

    def encode(self):
        self.page.click("Option1")
        return self.page.close_notice()

    def decode(self):
        self.page.click("Option2")
        return self.page.close_notice()

    # --- Encoding and decoding, against vlmax-cli.

    def test_typed_message_with_accents_euro_and_line_break_encodes_as_vlmax_cli_does(self):
        self.page.type("Text1", MESSAGE)
        self.page.type("Text2", KEY)
        self.assertEqual(self.encode(), CODE_ON_CLIPBOARD)
        # The box's line break reaches the cipher as CR LF, as on Windows.
        key_file = self.typed_key_file()
        expected = CLI.encode(crlf(MESSAGE), key_file)
        self.assertEqual(self.page.box("Text1"), expected)
        self.assertEqual(self.page.clipboard(), expected)
        self.assertEqual(CLI.decode(self.page.clipboard(), key_file), (0, crlf(MESSAGE.replace("e\u0301", "é"))))

    def test_code_text_of_vlmax_cli_decodes_through_get_clipboard(self):
        code = CLI.encode(crlf(MESSAGE), self.typed_key_file())
        self.page.set_clipboard(code)
        self.page.click("Command2")
        self.page.wait(lambda d: self.page.box("Text1") == code, "the code text in the main box")
        self.assertTrue(self.page.no_notice())
        self.assertEqual(self.page.focused(), "Text1")
        self.page.type("Text2", KEY)
        self.assertEqual(self.decode(), PLAIN_ON_CLIPBOARD)
        # NFC made one "é" of the decomposed one before encoding.
        plain = MESSAGE.replace("e\u0301", "é")
        self.assertEqual(self.page.box("Text1"), plain)
        self.assertEqual(self.page.clipboard(), crlf(plain))

    def test_key_file_is_the_key_byte_for_byte(self):
        # CR LF, a lone CR, the euro sign's byte, the unassigned byte 0x81
        # and a last line break: all of them count.
        content = b"Gr\xfc\xdfe \x80\x81\r\nzweite\rZeile\r\n"
        path = self.key_file(content)
        self.page.type("Text2", "typed before, replaced")
        self.page.load_key_file(path)
        self.page.wait(lambda d: self.page.box("Text3") == "key", "the key file's name")
        self.assertEqual(self.page.box("Text2"), "Grüße €\x81\nzweite\nZeile\n")
        self.assertTrue(self.page.no_notice())
        self.page.type("Text1", "Hello")
        self.encode()
        self.assertEqual(self.page.box("Text1"), CLI.encode("Hello", path))
        self.decode()
        self.assertEqual(self.page.box("Text1"), "Hello")

    def test_empty_key_file_leaves_no_key(self):
        self.page.type("Text2", "old key")
        self.page.load_key_file(self.key_file(b"", "empty.txt"))
        self.page.wait(lambda d: self.page.box("Text3") == "empty", "the key file's name")
        self.assertEqual(self.page.box("Text2"), "")
        self.page.type("Text1", "Hello")
        self.assertEqual(self.encode(), says("NoKey"))

    def test_wrong_key_or_lost_letter_changes_nothing(self):
        key_file = self.typed_key_file()
        code = CLI.encode(crlf(MESSAGE), key_file)
        lost = code[:10] + code[11:]
        wrong_key = "ÿÿÿ"
        self.assertEqual(CLI.decode(code, self.key_file(wrong_key.encode("cp1252"), "wrong.txt"))[0], 1)
        self.assertEqual(CLI.decode(lost, key_file)[0], 1)
        for text, key in [(code, wrong_key), (lost, KEY)]:
            with self.subTest(key=key, lost=text is lost):
                self.page.open()
                self.page.set_clipboard(text)
                self.page.click("Command2")
                self.page.wait(lambda d: self.page.box("Text1") == text, "the code text in the main box")
                self.page.type("Text2", key)
                self.assertEqual(self.decode(), CANNOT_DECODE)
                self.assertEqual(self.page.box("Text1"), text)
                self.assertEqual(self.page.clipboard(), text)

    def test_character_without_a_byte_is_refused_in_a_message_and_dropped_in_a_code_text(self):
        self.page.set_clipboard("before")
        self.page.type("Text1", "Hello\nWorl→d")
        self.page.type("Text2", "fox")
        self.page.click("Option1")
        self.assertEqual(self.page.notice(), (
            TITLE,
            says("Unmappable", "main", ord("→"), 2, 5)))
        self.page.close_notice()
        self.assertEqual(self.page.box("Text1"), "Hello\nWorl→d")
        self.assertEqual(self.page.clipboard(), "before")

        self.page.open()
        self.page.type("Text1", "Hello")
        self.page.paste("Text2", "fo😀x")
        self.page.click("Option1")
        self.assertEqual(self.page.close_notice(), says("Unmappable", "key", ord("😀"), 1, 3))

        key_file = self.key_file(b"fox", "fox.txt")
        code = CLI.encode("Hello", key_file)
        arrows = code[:9] + "→" + code[9:] + "😀"
        self.assertEqual(CLI.decode(arrows, key_file), (0, "Hello"))
        self.page.open()
        self.page.paste("Text1", arrows)
        self.page.type("Text2", "fox")
        self.assertEqual(self.decode(), PLAIN_ON_CLIPBOARD)
        self.assertEqual(self.page.box("Text1"), "Hello")

    def test_refusals(self):
        cases = [
            ("", "", "Option1", says("NoKey")),
            ("", "", "Option2", says("NoKey")),
            ("Hello", "", "Option1", says("NoKey")),
            ("", "fox", "Option1", says("NothingToEncode")),
            ("", "fox", "Option2", says("NothingToDecode")),
        ]
        for message, key, option, prompt in cases:
            with self.subTest(message=message, key=key, option=option):
                self.page.open()
                self.page.set_clipboard("kept")
                self.page.type("Text1", message)
                self.page.type("Text2", key)
                self.page.click(option)
                self.assertEqual(self.page.notice(), (TITLE, prompt))
                self.page.close_notice()
                self.assertEqual(self.page.box("Text1"), message)
                self.assertEqual(self.page.clipboard(), "kept")
                self.page.wait_for_focus(option)

    def test_encoding_twice_and_decoding_gives_the_first_code_text(self):
        self.page.type("Text1", "Hello")
        self.page.type("Text2", "fox")
        self.encode()
        first = self.page.box("Text1")
        self.encode()
        self.assertGreater(len(self.page.box("Text1")), len(first))
        self.decode()
        self.assertEqual(self.page.box("Text1"), first)

    # --- The clipboard and undo.

    def test_get_clipboard_with_an_empty_clipboard_keeps_the_box(self):
        # An empty text from the browser may also be one it did not read.
        self.page.type("Text1", "kept")
        self.page.set_clipboard("")
        self.page.click("Command2")
        self.assertEqual(self.page.close_notice(), says("ClipboardWithoutText"))
        self.assertEqual(self.page.box("Text1"), "kept")
        self.page.wait_for_focus("Text1")

    def test_without_clipboard_permission_the_user_pastes(self):
        self.page.set_clipboard("pasted by hand")
        self.page.type("Text1", "replaced by the paste")
        self.browser.allow_clipboard(read=False)
        try:
            self.page.click("Command2")
            self.assertEqual(self.page.close_notice(),
                             says("PasteIntoMainText"))
            self.assertEqual(self.page.box("Text1"), "replaced by the paste")
            self.page.wait_for_focus("Text1")
            ActionChains(self.page.driver).key_down(Keys.CONTROL).send_keys("v").key_up(Keys.CONTROL).perform()
            self.page.wait(lambda d: self.page.box("Text1") == "pasted by hand", "the paste")
        finally:
            self.browser.allow_clipboard()

    def test_undo_takes_back_each_replacement(self):
        self.page.type("Text1", "Hello")
        self.page.type("Text2", "fox")
        self.assertFalse(self.page.element("Undo").is_enabled())
        self.encode()
        code = self.page.box("Text1")
        # The Undo button, then the box's own undo and redo.
        self.page.click("Undo")
        self.assertEqual(self.page.box("Text1"), "Hello")
        self.assertFalse(self.page.element("Undo").is_enabled())
        self.encode()
        box = self.page.element("Text1")
        box.send_keys(Keys.CONTROL, "z")
        self.assertEqual(self.page.box("Text1"), "Hello")
        box.send_keys(Keys.CONTROL, Keys.SHIFT, "z")
        self.assertEqual(self.page.box("Text1"), code)
        # Once the user edits the box, the replacement is theirs.
        box.send_keys("!")
        self.assertFalse(self.page.element("Undo").is_enabled())
        box.send_keys(Keys.CONTROL, "z")
        self.assertEqual(self.page.box("Text1"), code)

    # --- Instruction pages, keyboard, layout.

    def test_instruction_pages(self):
        driver = self.page.driver
        self.page.click("Command3")
        self.page.wait(lambda d: d.execute_script(
            "const p = document.getElementById('Form2'); return !!p && !p.hidden"), "the first page")
        first = self.page.element("Form2").get_attribute("textContent")
        self.assertIn("Set the Encryption Key", first)
        # The web's own sentences, two blanks as the program shows them.
        self.assertIn('OR  Click "Get Key" and pick a text file (a ".txt" file) on this device.', first)
        self.assertIn("copy fox.txt to this device", first)
        self.assertNotIn("VLMax.exe", first)
        # Nothing that only Windows or the desktop program has.
        for desktop_only in ["Notepad", "Windows", "Velmira folder", "line break after it"]:
            self.assertNotIn(desktop_only, first)
        self.assertIn('you may use any character. The file names', first)
        self.assertIn('I copy the file to this device only when I need it.', first)
        # The headings in order: the page's title, then its own.
        self.assertEqual(driver.execute_script(
            "return [...document.querySelectorAll('#Form2 h2, #Form2 h3, #Form2 h4')].map(h => h.tagName)"),
            ["H2", "H3", "H4"])
        self.assertEqual(driver.switch_to.active_element.text, "Close")
        buttons = self.page.element("Form2").find_elements("css selector", ".buttons button")
        self.assertEqual([b.text for b in buttons], ["Next", "Close"])
        buttons[0].click()
        self.page.wait(lambda d: d.execute_script("return !document.getElementById('Form2')"),
                       "the first page to go")
        second = self.page.element("Form3").get_attribute("textContent")
        self.assertIn("Decode/Decrypt", second)
        self.assertIn("doesn't make sense.  In this case", second)
        self.assertIn("The 'Clear' button clears the clipboard and empties the boxes.", second)
        self.assertNotIn("Exit", second)
        self.assertEqual(driver.execute_script(
            "return [...document.querySelectorAll('#Form3 h2, #Form3 h3, #Form3 h4')].map(h => h.tagName)"),
            ["H2", "H3", "H3"])
        self.assertEqual(driver.switch_to.active_element.text, "Close")
        back, _ = self.page.element("Form3").find_elements("css selector", "button")
        self.assertEqual(back.text, "Back")
        back.click()
        self.page.wait(lambda d: d.execute_script("return !!document.getElementById('Form2')"), "the first page")
        driver.switch_to.active_element.click()  # Close
        self.assertEqual(driver.execute_script("return document.getElementById('Pages').children.length"), 0)
        self.assertEqual(self.page.focused(), "Command3")

    def test_sample_key_is_fox_txt_byte_for_byte(self):
        self.page.click("Command3")
        self.page.wait(lambda d: d.execute_script("return !!document.getElementById('SampleKey')"),
                       "the Sample Key button")
        self.assertIn('click "Sample Key" below, or copy fox.txt to this device',
                      self.page.element("Form2").get_attribute("textContent"))
        self.page.type("Text2", "typed before, replaced")
        self.page.click("SampleKey")
        self.page.wait(lambda d: self.page.box("Text3") == "fox", "the sample key's name")
        self.assertEqual(self.page.box("Text2"), FOX_TXT.read_bytes().decode("ascii").replace("\r\n", "\n"))
        self.assertTrue(self.page.no_notice())
        self.page.type("Text1", "Hello")
        self.encode()
        self.assertEqual(self.page.box("Text1"), CLI.encode("Hello", str(FOX_TXT)))

    def test_keyboard_alone(self):
        driver = self.page.driver
        # The desktop's first focus is the File Name box, reached here
        # through Get Key; the tab order is the desktop's.
        self.assertEqual(self.page.focused(), "Command4")
        actions = ActionChains(driver)
        order = [self.page.focused()]
        for _ in range(7):
            actions.send_keys(Keys.TAB).perform()
            order.append(self.page.focused())
        # Undo and Copy take no focus while there is nothing to undo or copy.
        self.assertEqual(order, ["Command4", "Command2", "Text1", "Option1", "Option2", "Text2", "Command1",
                                 "Command3"])
        self.page.element("Text1").send_keys("Hello")
        self.page.element("Text2").send_keys("fox")
        ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB, Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(self.page.focused(), "Option1")
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        self.assertEqual(self.page.notice()[1], CODE_ON_CLIPBOARD)
        self.assertEqual(self.page.focused(), "NoticeOk")
        ActionChains(driver).send_keys(Keys.ENTER).perform()
        self.page.wait(lambda d: self.page.no_notice(), "the notice to close")
        self.page.wait_for_focus("Option1")
        ActionChains(driver).send_keys(Keys.TAB, Keys.SPACE).perform()  # Decode / Decrypt
        self.assertEqual(self.page.notice()[1], PLAIN_ON_CLIPBOARD)
        ActionChains(driver).send_keys(Keys.ESCAPE).perform()
        self.page.wait(lambda d: self.page.no_notice(), "the notice to close")
        self.assertEqual(self.page.box("Text1"), "Hello")
        self.page.wait_for_focus("Option2")

    def test_labels_name_their_boxes(self):
        labels = self.page.driver.execute_script(
            "return ['Text1', 'Text2', 'Text3'].map(id => document.getElementById(id).labels[0].textContent)")
        self.assertEqual(labels, ["Message", "Encryption Key", "File Name"])

    def test_screenshots_at_desktop_and_phone_width_in_light_and_dark(self):
        driver = self.page.driver
        for scheme, background in [("light", "rgb(240, 240, 240)"), ("dark", "rgb(28, 30, 34)")]:
            suffix = "" if scheme == "light" else "-dark"
            self.browser.cdp("Emulation.setEmulatedMedia",
                             {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            self.browser.cdp("Emulation.setDeviceMetricsOverride",
                             {"width": 1280, "height": 760, "deviceScaleFactor": 1, "mobile": False})
            self.page.open()
            self.page.type("Text1", MESSAGE)
            self.page.type("Text2", KEY)
            self.encode()
            self.page.click("Command3")
            self.page.wait(lambda d: d.execute_script("return !!document.getElementById('Form2')"),
                           "the first page")
            self.page.screenshot(str(SCREENSHOTS / f"web-desktop{suffix}.png"))
            self.assertEqual(driver.execute_script("return getComputedStyle(document.body).backgroundColor"),
                             background)

            self.browser.cdp("Emulation.setDeviceMetricsOverride",
                             {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
            self.page.open()
            self.page.type("Text1", MESSAGE)
            self.page.type("Text2", KEY)
            # Nothing is wider than the phone, and every control is on the page.
            self.assertLessEqual(driver.execute_script("return document.documentElement.scrollWidth"), 360)
            for name in ["Text1", "Command2", "Text2", "Command4", "Option1", "Option2", "Command3"]:
                left, right, area = driver.execute_script(
                    "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                    "return [r.left, r.right, r.width * r.height]", name)
                self.assertGreaterEqual(left, 0, name)
                self.assertLessEqual(right, 360, name)
                self.assertGreater(area, 0, name)
            self.page.screenshot(str(SCREENSHOTS / f"web-phone{suffix}.png"))
            # The instructions open at their top, below the main window on a
            # phone, with the focus on Close all the same.
            self.page.click("Command3")
            self.page.wait(lambda d: d.execute_script("return !!document.getElementById('Form2')"), "the first page")
            self.page.wait(lambda d: d.execute_script(
                "const t = document.getElementById('Form2Title').getBoundingClientRect().top;"
                "return t >= 0 && t < innerHeight / 2"), "the page's top in view")
            self.assertEqual(driver.switch_to.active_element.text, "Close")
        self.browser.cdp("Emulation.setEmulatedMedia", {"features": []})
        self.browser.cdp("Emulation.clearDeviceMetricsOverride")

    # --- Long texts, the clipboard's refusals, the limits, Clear.

    def test_ten_million_characters_encode_in_the_worker_onto_the_clipboard(self):
        key_file = self.typed_key_file()
        message = (crlf(MESSAGE) + "\r\n") * (10_000_000 // (len(crlf(MESSAGE)) + 2) + 1)
        message = message[:10_000_000]
        expected = CLI.encode(message, key_file)
        self.page.set_clipboard("before")
        self.page.driver.execute_script(
            "const box = document.getElementById('Text1'); box.value = arguments[0];"
            "box.dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste'}));", message.replace("\r\n", "\n"))
        self.page.type("Text2", KEY)
        # The frames painted with the busy bar on the screen: the page goes
        # on painting while the worker encodes.
        self.page.driver.execute_script("""
            window.busyFrames = 0;
            const count = () => {
              if (!document.getElementById('Busy').hidden) window.busyFrames++;
              if (!document.getElementById('Notice').open) requestAnimationFrame(count);
            };
            requestAnimationFrame(count);""")
        self.page.click("Option1")
        self.page.wait(lambda d: d.execute_script("return !document.getElementById('Busy').hidden"), "the busy bar")
        # Keys typed while the worker encodes (it has the texts) reach the
        # key box, and change nothing of the command.
        self.page.wait(lambda d: d.execute_script("return document.documentElement.dataset.worker === 'working'"
                                                  " || document.getElementById('Notice').open"), "the worker at work")
        if self.page.driver.execute_script("return document.documentElement.dataset.worker === 'working'"):
            self.page.driver.execute_script("document.getElementById('Text2').focus()")
            ActionChains(self.page.driver).send_keys("x").perform()
            self.page.wait(lambda d: self.page.box("Text2").endswith("x") or self.page.driver.execute_script(
                "return document.getElementById('Notice').open"), "the key typed")
        self.page.wait(lambda d: self.page.driver.execute_script("return document.getElementById('Notice').open"),
                       "the notice", LONG_WAIT_SECONDS)
        self.assertEqual(self.page.close_notice(), CODE_ON_CLIPBOARD)
        # The busy bar goes once the command has ended, after its notice.
        self.page.wait(lambda d: d.execute_script("return document.getElementById('Busy').hidden"),
                       "the busy bar to go")
        self.assertGreaterEqual(self.page.driver.execute_script("return window.busyFrames"), 3)
        self.assertEqual(self.page.driver.execute_script("return document.documentElement.dataset.worker"), "ready")
        self.page.element("Text2").clear()
        self.page.type("Text2", KEY)
        self.assertEqual(self.page.clipboard_digest(), [len(expected), fnv(expected)])
        # ... and decodes back, in the worker too.
        self.page.click("Option2")
        self.page.wait(lambda d: self.page.driver.execute_script("return document.getElementById('Notice').open"),
                       "the notice", LONG_WAIT_SECONDS)
        self.assertEqual(self.page.close_notice(), PLAIN_ON_CLIPBOARD)
        plain = message.replace("e\u0301", "é")  # NFC made one "é" of the decomposed one
        self.assertEqual(self.page.clipboard_digest(), [len(plain), fnv(plain)])

    def test_the_box_a_command_replaces_takes_no_typing_while_it_works(self):
        driver = self.page.driver
        message = "Hello\n" * 200_000  # over a million characters: the command runs in the worker
        expected = CLI.encode(crlf(message), self.key_file(b"fox", "fox.txt"))
        # The command ends well, or with a refusal.
        for text, prompt, result in [(message, CODE_ON_CLIPBOARD, expected),
                                     (message + "→", says("Unmappable", "main", ord("→"), 200_001, 1),
                                      message + "→")]:
            with self.subTest(prompt=prompt):
                self.page.open()
                self.page.paste("Text1", text)
                self.page.type("Text2", "fox")
                # The worker gets the texts only when the test lets it: the
                # command is at work for as long as the test types.
                driver.execute_script("""
                    window.heldCommand = null;
                    const post = Worker.prototype.postMessage;
                    Worker.prototype.postMessage = function (message) {
                      window.heldCommand = () => post.call(this, message);
                    };""")
                self.page.click("Option1")
                self.page.wait(lambda d: d.execute_script("return window.heldCommand !== null"), "the worker's texts")
                driver.execute_script("document.getElementById('Text1').focus()")
                ActionChains(driver).send_keys("XYZ").perform()
                box = self.page.element("Text1")
                self.assertEqual(self.page.box("Text1"), text)
                self.assertTrue(driver.execute_script("return document.getElementById('Text1').readOnly"))
                reason = self.page.element("BoxHeld").get_attribute("textContent")
                self.assertIn("Working", reason)
                self.assertEqual(box.get_attribute("title"), reason)
                self.assertEqual(box.get_attribute("aria-describedby"), "BoxHeld")
                driver.execute_script("window.heldCommand()")
                self.page.wait(lambda d: d.execute_script("return document.getElementById('Notice').open"),
                               "the notice", LONG_WAIT_SECONDS)
                self.assertEqual(self.page.close_notice(), prompt)
                self.assertEqual(self.page.box("Text1"), result)
                # Once the command is done, the box takes typing again.
                driver.execute_script("const box = document.getElementById('Text1'); box.focus();"
                                      "box.setSelectionRange(box.value.length, box.value.length)")
                self.page.wait(lambda d: not d.execute_script("return document.getElementById('Text1').readOnly"),
                               "the box to take typing")
                ActionChains(driver).send_keys("!").perform()
                self.page.wait(lambda d: self.page.box("Text1") == result + "!", "the key typed")
                self.assertFalse(box.get_attribute("title"))

    def test_one_megabyte_with_the_cpu_four_times_slower(self):
        message = ("Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich.\r\n" * 16000)[:1_000_000]
        expected = CLI.encode(message, self.key_file(b"fox", "fox.txt"))
        self.browser.cdp("Emulation.setCPUThrottlingRate", {"rate": 4})
        try:
            self.page.paste("Text1", message.replace("\r\n", "\n"))
            self.page.type("Text2", "fox")
            self.page.click("Option1")
            self.page.wait(lambda d: d.execute_script("return document.getElementById('Notice').open"),
                           "the notice", LONG_WAIT_SECONDS)
            self.assertEqual(self.page.close_notice(), CODE_ON_CLIPBOARD)
            self.assertEqual(self.page.clipboard_digest(), [len(expected), fnv(expected)])
        finally:
            self.browser.cdp("Emulation.setCPUThrottlingRate", {"rate": 1})

    def test_a_refused_copy_is_said_and_copy_copies_again(self):
        self.page.set_clipboard("kept")
        self.page.type("Text1", "Hello")
        self.page.type("Text2", "fox")
        self.browser.cdp("Browser.setPermission",
                         {"permission": {"name": "clipboard-write"}, "setting": "denied"})
        try:
            self.page.click("Option1")
            self.assertEqual(self.page.close_notice(), says("ClipboardBusyResultInBox"))
        finally:
            self.browser.allow_clipboard()
        code = CLI.encode("Hello", self.key_file(b"fox", "fox.txt"))
        self.assertEqual(self.page.box("Text1"), code)
        self.assertEqual(self.page.clipboard(), "kept")
        self.page.click("Copy")
        self.page.wait(lambda d: self.page.clipboard() == code, "the code text on the clipboard")
        self.assertTrue(self.page.no_notice())

    def test_key_file_of_16_mib_is_read_and_one_byte_more_is_refused_from_its_size(self):
        # 16 MiB is what the desktop programs read; a byte more is refused.
        limit = 16 << 20
        for size, refused in [(limit, False), (limit + 1, True), (17 << 20, True)]:
            with self.subTest(size=size):
                self.page.open()
                path = os.path.join(self.work.name, "big.txt")
                with open(path, "wb") as f:
                    if refused:
                        f.truncate(size)  # sparse: nothing is written
                    else:
                        f.write(b"k" * (size - 1) + b"\x80")
                self.page.type("Text2", "typed")
                self.page.load_key_file(path)
                if refused:
                    self.assertEqual(self.page.close_notice(), says("KeyFileTooLarge", "big.txt", size))
                    self.assertEqual(self.page.box("Text3"), "big")
                    self.assertEqual(self.page.box("Text2"), "")
                else:
                    # The browser takes seconds to lay out a box of 16 MiB.
                    self.page.wait(lambda d: self.page.box("Text3") == "big", "the key file's name",
                                   LONG_WAIT_SECONDS)
                    self.assertEqual(self.page.driver.execute_script(
                        "const key = document.getElementById('Text2').value; return [key.length, key.slice(-2)]"),
                        [size, "k€"])
                    self.assertTrue(self.page.no_notice())

    def test_the_same_key_file_picked_again_is_read_again(self):
        # A file picker that still holds the file tells of no change when it
        # is picked once more.
        path = self.key_file(b"fox", "fox.txt")
        self.page.load_key_file(path)
        self.page.wait(lambda d: self.page.box("Text2") == "fox", "the key file's key")
        self.page.type("Text2", " changed")
        self.page.load_key_file(path)
        self.page.wait(lambda d: self.page.box("Text2") == "fox", "the key file's key once more")
        self.assertTrue(self.page.no_notice())

    def test_a_text_longer_than_the_page_holds_is_refused(self):
        # Made in the page (a script's expression), counted as the program
        # reads the box: a line break is CR LF, two characters.
        lines = "('x'.repeat(71) + '\\n').repeat({})"
        cases = [
            # The message fits, its code text (6 + 2n + 2n / 5) would not.
            ("'a'.repeat(14000000)", "Option1", says("CodeTextTooLong", 33600006, 33554432)),
            # 13,900,032 characters in the box, 14,093,088 with CR LF.
            (lines.format(193056), "Option1", says("CodeTextTooLong", 33823418, 33554432)),
            # 33,120,000 characters in the box, 33,580,000 with CR LF.
            (lines.format(460000), "Option2", says("TextTooLong", 33580000, 33554432)),
        ]
        for text, option, prompt in cases:
            with self.subTest(text=text, option=option):
                self.page.open()
                self.page.set_clipboard("kept")
                length = self.page.driver.execute_script(
                    f"const box = document.getElementById('Text1'); box.value = {text};"
                    "box.dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste'}));"
                    "return box.value.length")
                self.page.type("Text2", "fox")
                self.page.click(option)
                self.assertEqual(self.page.close_notice(), prompt)
                self.assertEqual(self.page.driver.execute_script(
                    "return document.getElementById('Text1').value.length"), length)
                self.assertEqual(self.page.clipboard(), "kept")

    def test_a_paste_counts_the_length_it_leaves_in_the_box(self):
        driver = self.page.driver
        # Twenty million characters in the box and on the clipboard, made in
        # the page.
        self.assertIs(driver.execute_async_script("""
            const done = arguments[0], box = document.getElementById('Text1');
            box.value = 'a'.repeat(20000000);
            box.dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste'}));
            navigator.clipboard.writeText('b'.repeat(20000000)).then(() => done(true), e => done(String(e)));"""),
            True)
        # In place of the whole text, the paste leaves twenty million; after
        # it, forty million, more than the page holds.
        for select, prompt in [("box.select()", None),
                               ("box.setSelectionRange(box.value.length, box.value.length)",
                                says("TextTooLong", 40000000, 33554432))]:
            with self.subTest(select=select):
                driver.execute_script(f"const box = document.getElementById('Text1'); box.focus(); {select}")
                ActionChains(driver).key_down(Keys.CONTROL).send_keys("v").key_up(Keys.CONTROL).perform()
                if prompt is None:
                    self.page.wait(lambda d: d.execute_script(
                        "return document.getElementById('Notice').open"
                        " || document.getElementById('Text1').value[0] === 'b'"), "the paste", LONG_WAIT_SECONDS)
                    self.assertTrue(self.page.no_notice())
                else:
                    self.assertEqual(self.page.close_notice(), prompt)
                self.assertEqual(driver.execute_script(
                    "const v = document.getElementById('Text1').value; return [v[0], v.length]"), ["b", 20000000])

    def test_clear_asks_then_empties_the_boxes_and_the_clipboard(self):
        self.assertEqual(self.page.element("Command1").text, "Clear")
        for accept in [False, True]:
            self.page.type("Text1", "Hello")
            self.page.type("Text2", "fox")
            self.encode()
            code = self.page.box("Text1")
            self.page.click("Command1")
            self.assertIn(says("ExitQuestion"), self.page.accept_question(accept).replace("\r\n", "\n"))
            if not accept:
                self.assertEqual(self.page.box("Text1"), code)
                self.assertEqual(self.page.clipboard(), code)
                self.page.open()
                continue
            self.page.wait(lambda d: self.page.box("Text1") == "" and self.page.box("Text2") == ""
                           and not self.page.element("Form1").get_attribute("hidden"), "empty boxes")
            self.page.wait(lambda d: self.page.clipboard() == "", "an empty clipboard")
            self.assertTrue(self.page.no_notice())

    def test_version_title_and_description(self):
        driver = self.page.driver
        self.assertEqual(driver.title, "Velmira Max")
        self.assertTrue(driver.execute_script(
            "return document.querySelector('meta[name=description]').content.length > 40"))
        self.assertRegex(self.page.element("Version").text, r"^Velmira Max \d+\.\d+\.\d+$")
        small = driver.execute_script("""
            return [...document.querySelectorAll('button, textarea')].filter(e => e.offsetParent)
              .map(e => [e.id, e.getBoundingClientRect()]).filter(([, r]) => r.width < 48 || r.height < 48)
              .map(([id]) => id)""")
        self.assertEqual(small, [])

    # --- Files, sharing and the home screen, for a phone.

    def downloads(self):
        folder = tempfile.mkdtemp(dir=self.work.name, prefix="downloads-")
        self.browser.cdp("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        return pathlib.Path(folder)

    def test_a_text_file_opens_into_the_main_box_and_the_main_box_saves_as_a_file(self):
        plain = "Grüße, 5 € das Stück\r\nZweite Zeile\r\n"
        cases = [
            ("utf-8", plain.encode("utf-8")),
            ("utf-8 with its mark", b"\xef\xbb\xbf" + plain.encode("utf-8")),
            ("utf-16 with its mark", b"\xff\xfe" + plain.encode("utf-16-le")),
            ("windows-1252", plain.encode("cp1252")),
        ]
        key_file = self.key_file(b"fox", "fox.txt")
        code = CLI.encode(plain, key_file)
        for name, content in cases:
            with self.subTest(name):
                self.page.open()
                self.page.type("Text1", "replaced, and back with Undo")
                self.page.element("TextFile").send_keys(self.key_file(content, "message.txt"))
                self.page.wait(lambda d: self.page.box("Text1") == plain.replace("\r\n", "\n"), "the file's text")
                self.assertTrue(self.page.no_notice())
                self.page.wait_for_focus("Text1")
                self.page.click("Undo")
                self.assertEqual(self.page.box("Text1"), "replaced, and back with Undo")
        self.page.element("TextFile").send_keys(self.key_file(code.encode("utf-8"), "code.txt"))
        self.page.wait(lambda d: self.page.box("Text1") == code, "the code text")
        self.page.type("Text2", "fox")
        self.assertEqual(self.decode(), PLAIN_ON_CLIPBOARD)
        folder = self.downloads()
        self.page.click("SaveText")
        saved = folder / "velmira-max.txt"
        self.page.wait(lambda d: saved.exists() and saved.read_bytes() == plain.encode("utf-8"), "the saved file")

    def test_a_text_file_longer_than_the_page_holds_is_refused(self):
        self.page.type("Text1", "kept")
        self.page.element("TextFile").send_keys(self.key_file(b"a" * 33554433, "long.txt"))
        self.assertEqual(self.page.close_notice(), says("TextTooLong", 33554433, 33554432))
        self.assertEqual(self.page.box("Text1"), "kept")

    def test_share_shares_the_code_text_where_the_browser_can_and_is_hidden_elsewhere(self):
        driver = self.page.driver
        self.assertEqual(self.page.element("Share").is_displayed(),
                         driver.execute_script("return typeof navigator.share === 'function'"))
        # A share sheet of the test's own, where the browser has none.
        script = self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.shared = [];
            navigator.share = (data) => { window.shared.push(data); return Promise.resolve(); };"""})
        try:
            self.browser.cdp("Emulation.setDeviceMetricsOverride",
                             {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
            self.page.open()
            self.assertFalse(self.page.element("Share").is_enabled())
            self.page.type("Text1", "Hello")
            self.page.type("Text2", "fox")
            self.encode()
            driver.execute_script("document.querySelector('.files').scrollIntoView({block: 'center'})")
            self.page.screenshot(str(SCREENSHOTS / "web-phone-files.png"))
            self.page.click("Share")
            self.page.wait(lambda d: d.execute_script("return window.shared.length") == 1, "the share")
            self.assertEqual(driver.execute_script("return window.shared[0]"),
                             {"text": CLI.encode("Hello", self.key_file(b"fox", "fox.txt"))})
            self.assertTrue(self.page.no_notice())
        finally:
            self.browser.cdp("Page.removeScriptToEvaluateOnNewDocument", script)
            self.browser.cdp("Emulation.clearDeviceMetricsOverride")

    def test_touch_icon_theme_colour_and_the_desktop_layout_kept(self):
        driver = self.page.driver
        icon = driver.execute_async_script("""
            const done = arguments[0], image = new Image();
            image.onload = () => done([image.naturalWidth, image.naturalHeight, image.src]);
            image.onerror = () => done(null);
            image.src = document.querySelector('link[rel=apple-touch-icon]').href;""")
        self.assertEqual(icon[:2], [180, 180])
        os.makedirs(SCREENSHOTS, exist_ok=True)
        (SCREENSHOTS / "web-touch-icon.png").write_bytes(base64.b64decode(icon[2].split(",", 1)[1]))
        self.assertEqual(driver.execute_script(
            "return [...document.querySelectorAll('meta[name=theme-color]')].map(m => [m.media, m.content])"),
            [["(prefers-color-scheme: light)", "#f0f0f0"], ["(prefers-color-scheme: dark)", "#1c1e22"]])
        # At a desktop's width the page's own file buttons come below every
        # control of the main window.
        bottom, top = driver.execute_script("""
            const ids = ['Text1', 'Command2', 'Undo', 'Copy', 'Command4', 'Text3', 'Text2', 'Frame1',
                         'Command1', 'Command3'];
            return [Math.max(...ids.map(id => document.getElementById(id).getBoundingClientRect().bottom)),
                    document.getElementById('OpenText').getBoundingClientRect().top]""")
        self.assertLessEqual(bottom, top)

    # --- Nothing loaded, sent or kept.

    def test_no_request_leaves_the_page_and_nothing_is_kept(self):
        self.browser.requested_urls()
        self.page.open()
        self.page.type("Text1", "Hello")
        self.page.type("Text2", "fox")
        self.encode()
        self.decode()
        self.page.click("Command3")
        self.assertEqual(self.browser.requested_urls(), [PAGE.as_uri()])
        # The page's policy refuses every attempt to reach anything.
        blocked = self.page.driver.execute_async_script("""
            const done = arguments[0], seen = [];
            document.addEventListener('securitypolicyviolation', e => seen.push(e.effectiveDirective));
            const image = new Image(); image.src = 'http://127.0.0.1:9/pixel.png';
            fetch('http://127.0.0.1:9/').then(() => seen.push('fetched'), () => {}).finally(
                () => setTimeout(() => done(seen.sort()), 200));""")
        self.assertEqual(blocked, ["connect-src", "img-src"])
        kept = self.page.driver.execute_async_script("""
            const done = arguments[0];
            indexedDB.databases().then(dbs => done([document.cookie, localStorage.length,
                                                    sessionStorage.length, dbs.length]));""")
        self.assertEqual(kept, ["", 0, 0, 0])

    def test_page_is_one_file_under_300_kb(self):
        self.assertLess(PAGE.stat().st_size, 300 * 1024)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    policy = None  # a Content-Security-Policy header to send, as some hosts do

    def end_headers(self):
        if self.policy:
            self.send_header("Content-Security-Policy", self.policy)
        super().end_headers()

    def log_message(self, *args):
        pass


class WebHostTest(unittest.TestCase):
    """The same page from a static web server, as on any web host."""

    def serve(self, policy=None):
        handler = type("Handler", (QuietHandler,), {"policy": policy})
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                 functools.partial(handler, directory=str(PAGE.parent)))
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()

        def stop():
            server.shutdown()
            server.server_close()
            thread.join(timeout=10)

        self.addCleanup(stop)
        return f"http://127.0.0.1:{server.server_address[1]}/{PAGE.name}"

    def browser(self):
        browser = Browser()
        self.addCleanup(browser.quit)
        browser.allow_clipboard()
        return browser

    def test_from_a_web_server(self):
        url = self.serve()
        browser = self.browser()
        page = Page(browser, url)
        page.open()
        page.type("Text1", "Hello")
        page.type("Text2", "fox")
        page.click("Option1")
        self.assertEqual(page.close_notice(), CODE_ON_CLIPBOARD)
        self.assertEqual(page.box("Text1"), "VLMax ÇåÈóÉ ëÈñÉå ")
        self.assertEqual(browser.requested_urls(), [url])

    def test_a_host_that_forbids_inline_scripts_gets_a_page_that_says_so(self):
        url = self.serve(policy="script-src 'self'")
        page = Page(self.browser(), url)
        page.driver.get(url)
        page.wait(lambda d: d.execute_script(
            "return getComputedStyle(document.getElementById('Stopped')).visibility === 'visible'"), "the message")
        self.assertIn("needs JavaScript and WebAssembly", page.element("Stopped").text)
        self.assertFalse(page.element("Form1").is_displayed())


class Summary(unittest.TextTestResult):
    def stopTestRun(self):
        super().stopTestRun()
        failed = len(self.failures) + len(self.errors) + len(self.unexpectedSuccesses)
        passed = self.testsRun - failed - len(self.skipped)
        self.stream.writeln(f"web: {passed} passed, {failed} failed")


if __name__ == "__main__":
    stop_after(int(os.environ.get("TIMEOUT_SECONDS", "900")))
    unittest.main(testRunner=unittest.TextTestRunner(resultclass=Summary, verbosity=2))
