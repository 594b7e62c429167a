"""Serves a folder on 127.0.0.1 with the types the browser build needs: serve.py <folder> <port>."""
import functools
import http.server
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
        ".ttf": "font/ttf",
        ".png": "image/png",
        ".html": "text/html; charset=utf-8",
    }

    def end_headers(self):
        # Revalidated on every load, so a new build shows at once; offline, the service worker
        # answers instead.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        sys.stderr.write("serve-web: %s\n" % (format % args))


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(PageHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print("serve-web: http://127.0.0.1:%d/ serves %s" % (server.server_address[1], folder), flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
