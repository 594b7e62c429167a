"""A small client of Chromium's DevTools protocol for the page's tests: starts Debian's chromium
headless on a fresh profile and talks to one page over a websocket (Debian's python3-websocket)."""
import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket


def find_chromium():
    """chromium from the CHROMIUM setting, else from the PATH."""
    named = os.environ.get("CHROMIUM")
    found = named or shutil.which("chromium") or shutil.which("chromium-browser")
    if not found:
        raise RuntimeError("no chromium: set CHROMIUM or install Debian's chromium (scripts/install-deps web)")
    return found


class Browser:
    """Headless chromium with a profile of its own, removed when it stops."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="quorin-chromium-")
        command = [
            find_chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
            "about:blank",
        ]
        # Chromium refuses to start as root with its sandbox; a user's run keeps it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.port = None
        deadline = time.time() + 30
        for line in self.process.stderr:
            found = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
            if found:
                self.port = int(found.group(1))
                break
            if time.time() > deadline:
                break
        if not self.port:
            self.stop()
            raise RuntimeError("chromium did not open its DevTools port")
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()

    def page(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port) as answer:
            targets = json.load(answer)
        target = next(t for t in targets if t["type"] == "page")
        return Page(target["webSocketDebuggerUrl"])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


class ProtocolError(RuntimeError):
    """A command the browser refused (as while the page navigates)."""


class Page:
    """One tab: commands, and the console lines and errors it has shown."""

    def __init__(self, url):
        self.socket = websocket.create_connection(url, timeout=60, suppress_origin=True)
        self.next_id = 0
        self.console = []  # (kind, text)
        self.errors = []
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Page.enable")

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
            if params.get("type") == "error":
                self.errors.append(text)
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.errors.append(details.get("exception", {}).get("description") or details.get("text"))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
            self.errors.append(params["entry"].get("text"))

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise ProtocolError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self._event(message)

    def pump(self, seconds):
        """Reads the page's events for a while."""
        end = time.time() + seconds
        self.socket.settimeout(0.05)
        try:
            while time.time() < end:
                try:
                    self._event(json.loads(self.socket.recv()))
                except websocket.WebSocketTimeoutException:
                    pass
        finally:
            self.socket.settimeout(60)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result.get("result", {}).get("value")

    def wait_for(self, expression, seconds, what):
        """Waits until the expression is true in the page; its value."""
        end = time.time() + seconds
        while time.time() < end:
            try:
                value = self.evaluate(expression)
            except ProtocolError:
                value = None  # the page was navigating meanwhile: ask again
            if value:
                return value
            self.pump(0.1)
        raise AssertionError("waited %g s for %s (%s)" % (seconds, what, expression))

    def wait_for_line(self, pattern, seconds, after=0):
        """Waits for a console line matching the pattern among those from index `after` on."""
        end = time.time() + seconds
        while time.time() < end:
            for _, text in self.console[after:]:
                found = re.search(pattern, text)
                if found:
                    return found
            self.pump(0.1)
        raise AssertionError("waited %g s for a console line %r" % (seconds, pattern))

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def touch(self, kind, points):
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i} for i, (x, y) in points])

    def tap(self, x, y, finger=0):
        self.touch("touchStart", [(finger, (x, y))])
        self.touch("touchEnd", [])

    def key(self, key, code, key_code):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code, windowsVirtualKeyCode=key_code)

    def close(self):
        self.socket.close()
