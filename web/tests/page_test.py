"""The browser build in a real browser: Debian's chromium, headless, driven over the DevTools
protocol against scripts/serve-web. Run by scripts/test-web; screenshots go to the folder in
QUORIN_WEB_SHOTS (build/web-shots by default)."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SHOTS = os.environ.get("QUORIN_WEB_SHOTS", os.path.join(ROOT, "build", "web-shots"))
NATIVE = os.environ.get("QUORIN_NATIVE", os.path.join(ROOT, "build", "release", "app", "quorin"))

# The buttons the tests press, by their paths in the main scene; the page says where they are.
START = "Canvas/Layer_top/PanelLoad(Clone)/btn_start"
CONTINUE = "Canvas/Layer_top/PanelResult(Clone)/btn_continue"
DIRECTIONS = ["Canvas/Layer_mid/btn_" + name for name in ("left", "up", "down", "right")]
ADS_BUTTON = "Canvas/Layer_mid/btn_ads"
AD_SKIP = "DesktopAdScreen/Panel/btn_skip"
TUTORIAL_CLOSE = "Canvas/Layer_top/PanelTutorial(Clone)/btn_close"
PHONE = {"width": 360, "height": 800, "deviceScaleFactor": 3, "mobile": True}
FIRST_FRAME = "window.quorinFirstFrameAt"


def point_of(path):
    """The page's expression for where the button is, or "" while a press would not reach it."""
    return "Module.ccall('quorin_button_point', 'string', ['string'], [%r])" % path


def button_point(page, path, seconds=10):
    """Where a tap presses the button, in the page's CSS pixels, once a press would reach it."""
    found = page.wait_for(
        "(() => { const at = %s; if (!at) return null;"
        " const r = document.getElementById('canvas').getBoundingClientRect();"
        " const [x, y] = at.split(',').map(Number); return [r.left + x, r.top + y]; })()" % point_of(path),
        seconds, "the button " + path)
    return found[0], found[1]


def start_point(page):
    """The loading panel's start, once the tutorial that a first start shows is closed."""
    page.wait_for("%s || %s" % (point_of(START), point_of(TUTORIAL_CLOSE)), 10, "the start button or the tutorial")
    if page.evaluate(point_of(TUTORIAL_CLOSE)):
        page.tap(*button_point(page, TUTORIAL_CLOSE))
    return button_point(page, START)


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

    def button(self, path, seconds=10):
        return button_point(self.page, path, seconds)

    def start_button(self):
        return start_point(self.page)

    def frames(self):
        return self.page.evaluate("Module._quorin_frames()")

    def scores(self):
        return [float(m.group(1)) for _, text in self.page.console
                for m in [re.match(r"Score (\S+) at level \d+\.", text)] if m]

    def test_loads_without_errors_and_draws_the_loading_panel(self):
        first_frame_ms = self.open(phone=True)
        self.page.pump(1.0)
        self.page.screenshot(os.path.join(SHOTS, "first-frame.png"))
        # The loading panel with its start button (behind the tutorial a first start shows).
        start_point(self.page)
        self.page.pump(0.5)
        self.page.screenshot(os.path.join(SHOTS, "loading.png"))
        self.assertEqual(self.page.errors, [])
        self.assertEqual(self.page.evaluate("getComputedStyle(document.getElementById('loading')).display"), "none")
        # Portrait 9:16, sharp: the canvas has the device's pixels.
        sizes = ("[document.getElementById('stage').clientWidth, document.getElementById('stage').clientHeight,"
                 " document.getElementById('canvas').width, document.getElementById('canvas').clientWidth]")
        width, height, pixels, shown = self.page.evaluate(sizes)
        self.assertAlmostEqual(width / height, 9 / 16, places=2)
        self.assertEqual((pixels, shown), (round(width * 3), width))
        # Another screen (a larger phone, then one turned on its side): the stage and the
        # canvas follow it.
        for screen in ({"width": 412, "height": 915}, {"width": 800, "height": 360}):
            self.page.call("Emulation.setDeviceMetricsOverride", **{**PHONE, **screen})
            self.page.wait_for("(() => { const [w, h, p, s] = %s; return s == w && p == Math.round(w * 3)"
                               " && Math.abs(w / h - 9 / 16) < 0.01 && h <= %d; })()" % (sizes, screen["height"]),
                               5, "the canvas following a %d x %d screen" % (screen["width"], screen["height"]))
        print("navigation to the first frame: %.0f ms" % first_frame_ms)

    def test_what_keeps_the_game_from_starting_is_named_on_its_loading_look(self):
        self.page.call("Emulation.setDeviceMetricsOverride", **PHONE)
        self.page.call("Network.enable")
        cases = [  # what the address asks, the file the browser cannot get, what the line names
            ("", "*quorin.wasm", "quorin.wasm could not be loaded"),
            ("?seed=tomorrow", None, 'the seed "tomorrow" is not a whole number from 0 to 4294967295'),
            ("?frames=0", None, 'the frames "0" is not a whole number from 1 to 2147483647'),
        ]
        for query, blocked, named in cases:
            self.page.call("Network.setBlockedURLs", urls=[blocked] if blocked else [])
            self.page.navigate(self.server.url + "index.html" + query)
            line = self.page.wait_for("(() => { const f = document.getElementById('failure');"
                                      " return !!f && getComputedStyle(f).display != 'none' && f.textContent; })()",
                                      30, "the failure line of " + (query or blocked))
            self.assertEqual(self.page.evaluate("getComputedStyle(document.getElementById('loading')).display"),
                             "block")
            self.assertTrue(line.startswith("Quorin Dance could not start: "), line)
            self.assertIn(named, line)
            if blocked:
                self.page.pump(0.5)
                self.page.screenshot(os.path.join(SHOTS, "loading-failed.png"))
            self.page.navigate("about:blank")

    def test_taps_on_the_direction_buttons_raise_the_score_without_moving_the_page(self):
        self.open(phone=True)
        # A browser keeps sound off until a gesture (headless chromium does not, so the test
        # holds it as a phone's browser would): the tap on start turns it on.
        audio = "Module.SDL2.audioContext"
        self.page.evaluate("%s.suspend()" % audio)
        self.assertEqual(self.page.evaluate("%s.state" % audio), "suspended")
        self.page.tap(*self.start_button())
        self.page.wait_for("%s.state == 'running'" % audio, 5, "the sound started by the tap")
        points = [self.button(path) for path in DIRECTIONS]
        # Every button in turn, and two fingers at once, until keys land and are hit.
        end = time.time() + 40
        shot = False
        while time.time() < end and not any(score > 0 for score in self.scores()):
            for point in points:
                self.page.tap(*point)
            self.page.touch("touchStart", [(1, points[0]), (2, points[3])])
            self.page.touch("touchEnd", [])
            self.page.pump(0.15)
            if not shot and time.time() > end - 35:
                self.page.screenshot(os.path.join(SHOTS, "play.png"))
                shot = True
        self.assertTrue(any(score > 0 for score in self.scores()), self.page.console[-10:])
        self.page.screenshot(os.path.join(SHOTS, "play.png"))
        # A double tap neither zooms nor scrolls.
        x, y = points[1]
        self.page.tap(x, y)
        self.page.tap(x, y)
        self.page.pump(0.3)
        self.assertEqual(self.page.evaluate("[window.scrollX, window.scrollY, visualViewport.scale]"), [0, 0, 1])
        self.assertEqual(self.page.errors, [])

    def test_a_key_and_a_gamepad_press_the_games_buttons(self):
        # Space presses start, as on the desktop.
        self.open()
        self.start_button()
        self.page.key(" ", "Space", 32)
        self.page.wait_for("!Module.ccall('quorin_button_point', 'string', ['string'], [%r])" % START, 5,
                           "start pressed by Space")
        # A gamepad of the browser's (a standard-mapping pad plugged in): its A presses start.
        self.open()
        self.start_button()
        self.page.evaluate("""(() => {
            const pad = {id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                         timestamp: performance.now(), axes: [0, 0, 0, 0],
                         buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
            window.testPad = pad;
            navigator.getGamepads = () => [pad];
            const event = new Event('gamepadconnected');
            event.gamepad = pad;
            window.dispatchEvent(event);
        })()""")
        self.page.pump(0.3)
        self.page.evaluate("testPad.buttons[0] = {pressed: true, touched: true, value: 1};"
                           " testPad.timestamp = performance.now()")
        self.page.pump(0.3)
        self.page.evaluate("testPad.buttons[0] = {pressed: false, touched: false, value: 0};"
                           " testPad.timestamp = performance.now()")
        self.page.wait_for("!Module.ccall('quorin_button_point', 'string', ['string'], [%r])" % START, 5,
                           "start pressed by the pad's A")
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
        # Both from nothing saved: the page's profile is new, and so is the native run's save folder.
        with tempfile.TemporaryDirectory() as saves:
            native = subprocess.run([NATIVE, "--headless", "--autoplay", "--frames", "36000", "--seed", "1",
                                     "--save-dir", saves], capture_output=True, text=True, check=True).stdout.strip()
        self.assertTrue(native.startswith("Autoplay: "), native)
        self.open("?autoplay=1&seed=1&frames=36000")
        line = self.page.wait_for_line(r"^Autoplay: .*", 300).group(0)
        self.assertEqual(line, native)
        self.assertEqual(self.page.evaluate("document.getElementById('summary').textContent"), native)

    def test_the_result_panel_and_an_ad_show_on_a_phone(self):
        # The bot's run is the same on every machine: it ends in the result panel after the
        # interstitial of its first win has run out, at a frame found here once.
        for frames in range(2240, 2441, 20):
            seen = len(self.page.console)
            self.open("?autoplay=1&seed=1&frames=%d&mute=1" % frames, phone=True)
            self.page.wait_for_line(r"^Autoplay: ", 60, after=seen)
            if self.page.evaluate("!!Module.ccall('quorin_button_point', 'string', ['string'], [%r])" % CONTINUE):
                break
        self.page.screenshot(os.path.join(SHOTS, "result.png"))
        self.button(CONTINUE, 1)
        # A player asks for a rewarded video: the ad covers the game, with its skip button.
        self.open(phone=True)
        self.page.tap(*self.start_button())
        self.page.tap(*self.button(ADS_BUTTON))
        self.button(AD_SKIP)
        self.page.pump(0.5)
        self.page.screenshot(os.path.join(SHOTS, "ad.png"))
        with self.assertRaises(AssertionError):
            self.button(DIRECTIONS[0], 0.5)
        self.assertEqual(self.page.errors, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
