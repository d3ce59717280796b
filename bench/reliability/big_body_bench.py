#!/usr/bin/env python3
"""One main resource over 2 GiB on the real engine (run under xvfb-run -a; not a test).

usage: big_body_bench.py BENCH_BINARY [MIB [TIMEOUT_S [CAP_MIB [TYPE...]]]]

Serves, from this process, a small page and a body of MIB MiB (default 2200,
just over 2^31 bytes) at full speed with its Content-Length, once per content
type (default: text/html, text/plain, application/octet-stream). The body is
realistic text repeated, not NULs. For each type, runs
reliability_big_body_bench, which loads the small page, then the big one,
and prints the figures (time, peak RSS of the window's process and of each
engine process, what the capture received, whether the earlier body stayed,
the longest main-loop stall, whether the next navigation still captures).
The run of one type ends at TIMEOUT_S (default 120) or when the engine's
processes together pass CAP_MIB of RSS (default 9000). Downloads (a type the
engine does not show) go to a scratch HOME that is removed at the end.
"""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

SMALL = b'<html><head><title>Small</title></head><body>the page before</body></html>'
LINE = (b'<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod '
        b'tempor incididunt ut labore et dolore magna aliqua.</p>\n')
BLOCK = LINE * ((1 << 20) // len(LINE) + 1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    size = 0

    def do_GET(self):
        if self.path.startswith('/small'):
            self.send_response(200)
            self.send_header('Content-Type', 'text/html')
            self.send_header('Content-Length', str(len(SMALL)))
            self.end_headers()
            self.wfile.write(SMALL)
            return
        query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        ctype = query.get('type', ['text/html'])[0]
        self.send_response(200)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(Handler.size))
        self.end_headers()
        sent = 0
        try:
            while sent < Handler.size:
                chunk = BLOCK[:min(len(BLOCK), Handler.size - sent)]
                self.wfile.write(chunk)
                sent += len(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass
        sys.stderr.write(f'server: {ctype} sent {sent / 2**20:.0f} MiB of {Handler.size / 2**20:.0f}\n')

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    binary = sys.argv[1]
    mib = int(sys.argv[2]) if len(sys.argv) > 2 else 2200
    timeout = sys.argv[3] if len(sys.argv) > 3 else '120'
    cap = sys.argv[4] if len(sys.argv) > 4 else '9000'
    types = sys.argv[5:] or ['text/html', 'text/plain', 'application/octet-stream']
    Handler.size = mib << 20
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f'http://127.0.0.1:{server.server_address[1]}'
    home = tempfile.mkdtemp(prefix='quillet-bigbody-')
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'))
    print(f'body: {Handler.size} bytes ({mib} MiB; 2^31-1 = {2**31 - 1})')
    try:
        for ctype in types:
            print(f'--- {ctype}', flush=True)
            started = time.monotonic()
            subprocess.run([binary, base + '/small', base + '/big?type=' + urllib.parse.quote(ctype, safe=''), timeout, cap],
                           env=env, timeout=float(timeout) + 120)
            print(f'wall_s: {time.monotonic() - started:.1f}', flush=True)
            shutil.rmtree(os.path.join(home, 'Downloads'), ignore_errors=True)
    finally:
        server.shutdown()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == '__main__':
    main()
