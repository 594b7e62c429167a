"""The page's cost of a frame at a level, in headless chromium: what the page spends stepping and
drawing each frame (the game's frame work), and the stats overlay's own frame rate, over ten
seconds of play nobody presses at. frame_cost.py [level] [seconds before measuring]; needs
build/web (scripts/web). Leaves the overlay's picture in build/web-shots/level<N>.png."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402


def main():
    level = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    settle = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    os.makedirs(page_test.SHOTS, exist_ok=True)
    server = page_test.Server()
    browser = page_test.devtools.Browser()
    try:
        page = browser.page()
        page.call("Emulation.setDeviceMetricsOverride", width=540, height=960, deviceScaleFactor=1, mobile=False)
        page.navigate(server.url + "index.html?mute=1&stats=1&level=%d" % level)
        page.wait_for(page_test.FIRST_FRAME, 30, "the first frame")
        page.tap(*page_test.start_point(page))
        page.pump(settle)
        before = page.evaluate("[Module._quorin_frame_work_ms(), Module._quorin_frames(), performance.now()]")
        page.pump(10)
        after = page.evaluate("[Module._quorin_frame_work_ms(), Module._quorin_frames(), performance.now()]")
        page.screenshot(os.path.join(page_test.SHOTS, "level%d.png" % level))
        frames = after[1] - before[1]
        print("level %d: %d frames in %.1f s (%.1f per second), %.2f ms of frame work each"
              % (level, frames, (after[2] - before[2]) / 1000, frames * 1000 / (after[2] - before[2]),
                 (after[0] - before[0]) / max(frames, 1)))
    finally:
        browser.stop()
        server.stop()


if __name__ == "__main__":
    main()
