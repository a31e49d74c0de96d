"""Headless Chromium for the web edition's tests and benchmark.

Starts Debian's chromium through chromedriver with a fresh profile, no
background traffic of its own and every wait bounded, and gives a Page with
what the tests do on velmira-max.html: type, click, read the notices, the
boxes and the clipboard.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def _machine_speed():
    """How many times slower than a quiet machine of four cores this one
    runs now (at least 1): every wait's bound grows with it."""
    start = time.perf_counter()
    n = 0
    for i in range(2_000_000):
        n += i
    loop = (time.perf_counter() - start) / 0.08
    cores = 4 / max(1, os.cpu_count() or 1)
    # The end-to-end harness's factor, where it is set (scripts/test-web.sh
    # sets the one it measures), stands for all of this.
    given = os.environ.get("VLMAX_TEST_TIME_SCALE")
    return float(given) if given else max(1.0, loop, cores)


WAIT_SCALE = _machine_speed()
WAIT_SECONDS = 20 * WAIT_SCALE
# A command on ten million characters, with the page's layout of its result.
LONG_WAIT_SECONDS = 180 * WAIT_SCALE

# Every Browser not yet quit, so that a run that is stopped can end them.
_running = set()


def quit_all():
    for browser in list(_running):
        browser.quit()


def stop_after(seconds):
    """Ends every browser and the process after seconds, or on SIGTERM."""

    def stop(signum, _frame):
        print(f"stopped by signal {signum}: ending the browsers", file=sys.stderr, flush=True)
        quit_all()
        os._exit(1)

    signal.signal(signal.SIGALRM, stop)
    signal.signal(signal.SIGTERM, stop)
    signal.alarm(seconds)


def find_program(*names):
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError(f"none of {', '.join(names)} is on PATH")


class Browser:
    """One Chromium with its chromedriver; quit() ends both."""

    def __init__(self, width=1280, height=900):
        self.profile = tempfile.mkdtemp(prefix="vlmax-web-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = find_program("chromium", "chromium-browser")
        for flag in [
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-dev-shm-usage",
            f"--user-data-dir={self.profile}",
            f"--window-size={width},{height}",
        ]:
            options.add_argument(flag)
        # Chromium's sandbox refuses to start as root.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        # Every request the page makes, from the browser's own network log.
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        service = Service(find_program("chromedriver"), log_path=os.devnull)
        try:
            self.driver = webdriver.Chrome(service=service, options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        _running.add(self)
        self.driver.set_page_load_timeout(WAIT_SECONDS)
        self.driver.set_script_timeout(WAIT_SECONDS)

    def quit(self):
        _running.discard(self)
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def cdp(self, command, params=None):
        return self.driver.execute_cdp_cmd(command, params or {})

    def offline(self, offline=True):
        self.cdp("Network.enable")
        self.cdp(
            "Network.emulateNetworkConditions",
            {"offline": offline, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1},
        )

    def allow_clipboard(self, read=True):
        """Reading the clipboard asks the user; here the answer is given before."""
        self.cdp(
            "Browser.setPermission",
            {"permission": {"name": "clipboard-read"}, "setting": "granted" if read else "denied"},
        )
        self.cdp(
            "Browser.setPermission",
            {"permission": {"name": "clipboard-write"}, "setting": "granted"},
        )

    def requested_urls(self):
        """The URLs of the requests made since the last call, other than the
        browser's own pages (chrome:) and data URLs, which leave nothing."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                if not url.startswith(("chrome:", "data:")):
                    urls.append(url)
        return urls


class Page:
    """velmira-max.html in a Browser, by the names of the program's controls."""

    def __init__(self, browser, url):
        self.browser = browser
        self.driver = browser.driver
        self.url = url

    def open(self):
        self.driver.get(self.url)
        self.wait(lambda d: d.execute_script("return !document.getElementById('Form1').hidden"),
                  "the main window to show")

    def wait(self, condition, what, seconds=WAIT_SECONDS):
        try:
            return WebDriverWait(self.driver, seconds, poll_frequency=0.05).until(condition)
        except TimeoutException:
            stopped = self.driver.execute_script(
                "const s = document.getElementById('Stopped'); return s.hidden ? '' : s.textContent")
            raise AssertionError(f"waited {seconds} s for {what}" + (f"; page says: {stopped}" if stopped else ""))

    def element(self, name):
        return self.driver.find_element(By.ID, name)

    def click(self, name):
        self.element(name).click()

    def type(self, box, text):
        """Types text as keys; a line feed is the Enter key."""
        self.element(box).send_keys(text)

    def paste(self, box, text):
        """Puts text into a box as a paste would (for texts too long to type)."""
        self.driver.execute_script(
            "const box = document.getElementById(arguments[0]);"
            "box.value = arguments[1]; box.dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste'}));",
            box, text)

    def box(self, name):
        """What the box shows (line breaks as LF)."""
        return self.driver.execute_script("return document.getElementById(arguments[0]).value", name)

    def focused(self):
        return self.driver.execute_script("return document.activeElement && document.activeElement.id")

    def wait_for_focus(self, name):
        """Waits for the focus to be on the control of that name. The page
        gives the focus back once the browser tells it that a notice has
        closed, which is a moment after the notice is seen closed."""
        seen = []

        def there(_driver):
            seen.append(self.focused())
            return seen[-1] == name

        try:
            self.wait(there, f"the focus on {name}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it stayed on {seen[-1]!r}") from None

    def notice(self):
        """Waits for a notice; gives its title and prompt (line breaks as LF)."""
        self.wait(lambda d: d.execute_script("return document.getElementById('Notice').open"), "a notice")
        return (self.element("NoticeTitle").get_attribute("textContent"),
                self.element("NoticePrompt").get_attribute("textContent"))

    def close_notice(self):
        """Closes the notice with OK and gives its prompt."""
        prompt = self.notice()[1]
        self.click("NoticeOk")
        self.wait(lambda d: not d.execute_script("return document.getElementById('Notice').open"),
                  "the notice to close")
        return prompt

    def no_notice(self):
        return not self.driver.execute_script("return document.getElementById('Notice').open")

    def clipboard_digest(self):
        """The clipboard's length and FNV-1a hash over its UTF-16 code units
        (texts too long to hand over whole)."""
        return self.driver.execute_async_script(
            "navigator.clipboard.readText().then(t => arguments[0]([t.length, fnv(t)]),"
            " e => arguments[0]('failed: ' + e));" + FNV_JS)

    def accept_question(self, accept=True):
        """Answers the browser's own question box (OK or Cancel)."""
        self.wait(lambda d: _alert(d), "a question")
        alert = self.driver.switch_to.alert
        text = alert.text
        if accept:
            alert.accept()
        else:
            alert.dismiss()
        return text

    def clipboard(self):
        return self.driver.execute_async_script(
            "navigator.clipboard.readText().then(arguments[0], e => arguments[0]('failed: ' + e))")

    def set_clipboard(self, text):
        result = self.driver.execute_async_script(
            "navigator.clipboard.writeText(arguments[0]).then(() => arguments[1](true),"
            " e => arguments[1]('failed: ' + e))", text)
        assert result is True, result

    def load_key_file(self, path):
        self.element("KeyFile").send_keys(path)

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.driver.save_screenshot(path)


FNV_JS = """
function fnv(t) {
  let h = 0x811c9dc5;
  for (let i = 0; i < t.length; i++) { h ^= t.charCodeAt(i); h = Math.imul(h, 0x01000193) >>> 0; }
  return h;
}"""


def fnv(text):
    """FNV-1a over the UTF-16 code units of text, as FNV_JS computes it."""
    h = 0x811c9dc5
    data = text.encode("utf-16-le")
    units = memoryview(data).cast("H")
    for u in units:
        h = ((h ^ u) * 0x01000193) & 0xffffffff
    return h


def _alert(driver):
    try:
        driver.switch_to.alert.text
        return True
    except Exception:
        return False


class Cli:
    """vlmax-cli, for the code texts the page must match."""

    def __init__(self, path):
        if not os.access(path, os.X_OK):
            raise RuntimeError(f"no {path}: build vlmax-cli first (scripts/build.sh)")
        self.path = path

    def run(self, command, text, key_file):
        done = subprocess.run([self.path, command, "--key-file", key_file], input=text.encode("utf-8"),
                              capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def encode(self, text, key_file):
        status, out, err = self.run("encode", text, key_file)
        if status != 0:
            raise AssertionError(f"vlmax-cli encode failed ({status}): {err}")
        assert out.endswith("\n")
        return out[:-1]

    def decode(self, text, key_file):
        """The exit status and the plain text."""
        status, out, _ = self.run("decode", text, key_file)
        return status, out
