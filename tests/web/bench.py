"""Times the web edition's encode and decode of a 1 MB message in headless
Chromium, from the click to the first frame painted after it, and vlmax-cli
on the same message and key, measured in the same run. Prints the medians,
the page's time as a multiple of vlmax-cli's and as a fraction of its 1 s
budget, and the page's size against its 300 KB budget.

  VLMAX_PAGE  the page (build-web/velmira-max.html)
  VLMAX_CLI   vlmax-cli (build/vlmax-cli)
  REPEAT      runs of each (5)
  CHARS       characters in the message (1000000)
"""

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Cli, Page, stop_after  # noqa: E402

PAGE = pathlib.Path(os.environ.get("VLMAX_PAGE", "build-web/velmira-max.html")).resolve()
CLI = Cli(os.environ.get("VLMAX_CLI", "build/vlmax-cli"))
REPEAT = int(os.environ.get("REPEAT", "5"))
CHARS = int(os.environ.get("CHARS", "1000000"))
KEY = "Zwölf Boxkämpfer"
BUDGET_MS = 1000
SIZE_BUDGET = 300 * 1024

# A German text with its accents, in lines of a mail.
LINE = "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich, für 5 €.\r\n"
MESSAGE = (LINE * (CHARS // len(LINE) + 1))[:CHARS]

# In the page: the time from the click's event to the first frame after the
# handler, and the handler's own share of it.
WATCH = """
const option = document.getElementById(arguments[0]);
window.vlmaxTiming = new Promise(resolve => option.addEventListener('click', event => {
  const start = event.timeStamp;
  document.addEventListener('click', () => {
    const handled = performance.now();
    requestAnimationFrame(() => setTimeout(() => resolve([performance.now() - start, handled - start])));
  }, {once: true});
}, {capture: true, once: true}));
"""


def page_run(page, option, text):
    page.open()
    page.paste("Text1", text)
    page.paste("Text2", KEY)
    page.driver.execute_script(WATCH, option)
    page.click(option)
    painted, handled = page.driver.execute_async_script("window.vlmaxTiming.then(arguments[0])")
    page.close_notice()
    return painted, handled, page.box("Text1")


def cli_run(command, text_file, key_file):
    with open(text_file, "rb") as stdin:
        start = time.perf_counter()
        subprocess.run([CLI.path, command, "--key-file", key_file], stdin=stdin, stdout=subprocess.DEVNULL,
                       check=True, timeout=60)
        return (time.perf_counter() - start) * 1000


def main():
    stop_after(900)
    work = tempfile.TemporaryDirectory(prefix="vlmax-web-bench-")
    key_file = os.path.join(work.name, "key")
    with open(key_file, "wb") as f:
        f.write(KEY.encode("cp1252"))
    message_file = os.path.join(work.name, "message")
    with open(message_file, "wb") as f:
        f.write(MESSAGE.encode("utf-8"))
    code = CLI.encode(MESSAGE, key_file)
    code_file = os.path.join(work.name, "code")
    with open(code_file, "wb") as f:
        f.write(code.encode("utf-8"))

    browser = Browser()
    try:
        browser.allow_clipboard()
        page = Page(browser, PAGE.as_uri())
        times = {name: [] for name in ["encode", "encode_handler", "decode", "decode_handler",
                                       "cli_encode", "cli_decode"]}
        for _ in range(REPEAT):
            painted, handled, result = page_run(page, "Option1", MESSAGE)
            if result != code:
                raise AssertionError("the page's code text is not vlmax-cli's")
            times["encode"].append(painted)
            times["encode_handler"].append(handled)
            painted, handled, result = page_run(page, "Option2", code)
            if result != MESSAGE.replace("\r\n", "\n"):
                raise AssertionError("the page does not give the message back")
            times["decode"].append(painted)
            times["decode_handler"].append(handled)
            times["cli_encode"].append(cli_run("encode", message_file, key_file))
            times["cli_decode"].append(cli_run("decode", code_file, key_file))
    finally:
        browser.quit()
        work.cleanup()

    median = {name: statistics.median(values) for name, values in times.items()}
    print(f"{CHARS} characters ({len(code)} in the code text), median of {REPEAT} runs each")
    print(f"{'':8} {'page (ms)':>10} {'handler (ms)':>13} {'vlmax-cli (ms)':>15} {'ratio':>7} {'of 1 s':>7}")
    for op in ["encode", "decode"]:
        page_ms = median[op]
        cli_ms = median[f"cli_{op}"]
        print(f"{op:8} {page_ms:10.1f} {median[op + '_handler']:13.1f} {cli_ms:15.1f} "
              f"{page_ms / cli_ms:7.1f} {page_ms / BUDGET_MS:7.2f}")
    size = PAGE.stat().st_size
    print(f"page size: {size} bytes, {size / SIZE_BUDGET:.2f} of 300 KB")


if __name__ == "__main__":
    main()
