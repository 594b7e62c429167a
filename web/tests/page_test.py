"""The browser build in a real browser: Debian's chromium, headless, driven over the DevTools
protocol against scripts/serve-web. Run by scripts/test-web; screenshots go to the folder in
QUORIN_WEB_SHOTS (build/web-shots by default)."""
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SHOTS = os.environ.get("QUORIN_WEB_SHOTS", os.path.join(ROOT, "build", "web-shots"))
NATIVE = os.environ.get("QUORIN_NATIVE", os.path.join(ROOT, "build", "release", "app", "quorin"))

# Where the buttons sit on the 9:16 stage, as fractions of its width and height.
START = (0.5, 0.667)
DIRECTIONS = {"left": (0.125, 0.911), "up": (0.375, 0.911), "down": (0.625, 0.911), "right": (0.875, 0.911)}
ADS_BUTTON = (0.387, 0.05)
PHONE = {"width": 360, "height": 800, "deviceScaleFactor": 3, "mobile": True}
FIRST_FRAME = "window.quorinFirstFrameAt"


class Server:
    """scripts/serve-web on a port of its own."""

    def __init__(self):
        self.process = subprocess.Popen([os.path.join(ROOT, "scripts", "serve-web"), "0"], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not found:
            self.stop()
            raise RuntimeError("scripts/serve-web did not start: %r" % line)
        self.url = found.group(0)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


class PageTest(unittest.TestCase):
    def setUp(self):
        os.makedirs(SHOTS, exist_ok=True)
        self.server = Server()
        self.browser = devtools.Browser()
        self.page = self.browser.page()

    def tearDown(self):
        self.page.close()
        self.browser.stop()
        self.server.stop()

    def open(self, query="", phone=False):
        if phone:
            self.page.call("Emulation.setDeviceMetricsOverride", **PHONE)
            self.page.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        self.page.evaluate("delete window.quorinFirstFrameAt")
        self.page.navigate(self.server.url + "index.html" + query)
        return self.page.wait_for(FIRST_FRAME, 30, "the first frame")

    def reload(self, what):
        self.page.evaluate("delete window.quorinFirstFrameAt")
        self.page.call("Page.reload")
        return self.page.wait_for(FIRST_FRAME, 30, what)

    def stage_point(self, fraction):
        box = self.page.evaluate("(() => { const r = document.getElementById('stage').getBoundingClientRect();"
                                 " return [r.left, r.top, r.width, r.height]; })()")
        return box[0] + fraction[0] * box[2], box[1] + fraction[1] * box[3]

    def frames(self):
        return self.page.evaluate("Module._quorin_frames()")

    def scores(self):
        return [float(m.group(1)) for _, text in self.page.console
                for m in [re.match(r"Score (\S+) at level \d+\.", text)] if m]

    def test_loads_without_errors_and_draws_the_loading_panel(self):
        first_frame_ms = self.open(phone=True)
        self.page.pump(1.0)
        self.page.screenshot(os.path.join(SHOTS, "loading.png"))
        self.assertEqual(self.page.errors, [])
        self.assertEqual(self.page.evaluate("getComputedStyle(document.getElementById('loading')).display"), "none")
        # Portrait 9:16, sharp: the canvas has the device's pixels.
        width, height, pixels = self.page.evaluate(
            "[document.getElementById('stage').clientWidth, document.getElementById('stage').clientHeight,"
            " document.getElementById('canvas').width]")
        self.assertAlmostEqual(width / height, 9 / 16, places=2)
        self.assertEqual(pixels, round(width * 3))
        print("navigation to the first frame: %.0f ms" % first_frame_ms)

    def test_taps_on_the_direction_buttons_raise_the_score_without_moving_the_page(self):
        self.open(phone=True)
        self.page.tap(*self.stage_point(START))
        # Every button in turn, and two fingers at once, until keys land and are hit.
        end = time.time() + 40
        shot = False
        while time.time() < end and not any(score > 0 for score in self.scores()):
            for name in ("left", "up", "down", "right"):
                self.page.tap(*self.stage_point(DIRECTIONS[name]))
            both = [(1, self.stage_point(DIRECTIONS["left"])), (2, self.stage_point(DIRECTIONS["right"]))]
            self.page.touch("touchStart", both)
            self.page.touch("touchEnd", [])
            self.page.pump(0.15)
            if not shot and time.time() > end - 35:
                self.page.screenshot(os.path.join(SHOTS, "play.png"))
                shot = True
        self.assertTrue(any(score > 0 for score in self.scores()), self.page.console[-10:])
        self.page.screenshot(os.path.join(SHOTS, "play.png"))
        # A double tap neither zooms nor scrolls.
        x, y = self.stage_point(DIRECTIONS["up"])
        self.page.tap(x, y)
        self.page.tap(x, y)
        self.page.pump(0.3)
        self.assertEqual(self.page.evaluate("[window.scrollX, window.scrollY, visualViewport.scale]"), [0, 0, 1])
        self.assertEqual(self.page.errors, [])

    def test_a_hidden_or_unfocused_page_runs_no_frame_and_goes_on_after(self):
        self.open()
        self.page.wait_for("Module._quorin_frames() > 10", 10, "frames running")
        hide = ("Object.defineProperty(document, 'hidden', {value: %s, configurable: true});"
                "Object.defineProperty(document, 'visibilityState', {value: '%s', configurable: true});"
                "document.dispatchEvent(new Event('visibilitychange'))")
        for away, back in ((hide % ("true", "hidden"), hide % ("false", "visible")),
                           ("window.dispatchEvent(new Event('blur'))", "window.dispatchEvent(new Event('focus'))")):
            self.page.evaluate(away)
            self.page.pump(0.2)
            held = self.frames()
            self.page.pump(1.0)
            self.assertEqual(self.frames(), held, away)
            self.page.evaluate(back)
            self.page.wait_for("Module._quorin_frames() > %d" % (held + 5), 5, "frames after " + back)

    def saves(self):
        return self.page.evaluate(
            "Object.fromEntries(Module.FS.readdir('/saves').filter(n => n[0] != '.')"
            ".map(n => [n, Module.FS.readFile('/saves/' + n, {encoding: 'utf8'})]))")

    def test_a_reload_keeps_the_progress_and_the_preferences(self):
        # The bot wins a level: the game saves the progress, and the page writes it back. Play
        # writes no preference, so a preferences file is put in the save folder as a store's save
        # would leave it, and written back by the browser's own sync.
        self.open("?autoplay=1&seed=1&frames=4000&mute=1")
        self.page.wait_for_line(r"^Autoplay: [1-9]\d* levels? won", 60)
        self.page.wait_for("Module.quorinSaves && !Module.quorinSaves.running && Module.quorinSaves.synced > 0",
                           10, "the progress written back")
        self.page.evaluate("new Promise(done => { Module.FS.writeFile('/saves/preferences.json', '{\"PlayerScore_Ann\": 42}');"
                           " Module.FS.syncfs(false, done); })")
        kept = self.saves()
        self.assertEqual(sorted(kept), ["playerProgress.json", "preferences.json"])
        self.assertIn('"currentLevel"', kept["playerProgress.json"])
        self.open()
        self.assertEqual(self.saves(), kept)
        self.reload("the first frame after the reload")
        self.assertEqual(self.saves(), kept)

    def test_after_a_first_visit_the_game_starts_with_the_server_gone(self):
        self.open()
        self.page.wait_for("navigator.serviceWorker.ready.then(r => !!r.active).then(a => a &&"
                           " caches.keys().then(k => k.length > 0))", 30, "the service worker's cache")
        self.server.stop()
        self.reload("the first frame offline")
        self.assertEqual(self.page.errors, [])

    def test_autoplay_gives_the_native_headless_summary(self):
        native = subprocess.run([NATIVE, "--headless", "--autoplay", "--frames", "36000", "--seed", "1"],
                                capture_output=True, text=True, check=True).stdout.strip()
        self.assertTrue(native.startswith("Autoplay: "), native)
        self.open("?autoplay=1&seed=1&frames=36000")
        line = self.page.wait_for_line(r"^Autoplay: .*", 300).group(0)
        self.assertEqual(line, native)
        self.assertEqual(self.page.evaluate("document.getElementById('summary').textContent"), native)

    def test_an_ad_and_the_result_panel_show_on_a_phone(self):
        # The bot stops just after its first win, with the result panel up.
        self.open("?autoplay=1&seed=1&frames=%d" % RESULT_FRAME, phone=True)
        self.page.wait_for_line(r"^Autoplay: 1 level won", 60)
        self.page.screenshot(os.path.join(SHOTS, "result.png"))
        self.open(phone=True)
        self.page.tap(*self.stage_point(START))
        self.page.pump(1.5)
        before = self.page.call("Page.captureScreenshot", format="png")["data"]
        self.page.tap(*self.stage_point(ADS_BUTTON))
        self.page.pump(1.0)
        self.page.screenshot(os.path.join(SHOTS, "ad.png"))
        shown = self.page.call("Page.captureScreenshot", format="png")["data"]
        self.assertTrue(shown != before, "the ad button changed nothing on the screen")
        self.assertEqual(self.page.errors, [])


RESULT_FRAME = 2200

if __name__ == "__main__":
    unittest.main(verbosity=2)
