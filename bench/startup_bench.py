#!/usr/bin/env python3
"""Start-up and memory of Quillet against the floor program.

Runs each program alternately on the same local page, several times, and
prints the median of (a) process start to first page loaded (the page's load
event calls back to the local server) and (b) resident memory of the whole
process tree once loaded. Needs a display (run under xvfb-run -a).

usage: startup_bench.py QUILLET FLOOR [RUNS] [-- extra programs as name=path]
"""
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from bench_process import stop_process_group

PAGE = b"""<html><head><title>Bench</title></head><body><h1>Bench page</h1>
<p>Some text to lay out.</p><script>
window.addEventListener('load', function () { fetch('/done'); });
</script></body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    done = threading.Event()

    def do_GET(self):
        if self.path.startswith('/done'):
            Handler.done_at = time.monotonic()
            Handler.done.set()
            body = b'ok'
        else:
            body = PAGE
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def tree_rss_kb(root):
    """Resident memory of root and all its descendants, from /proc."""
    children = {}
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open(f'/proc/{pid}/stat') as f:
                ppid = int(f.read().rsplit(')', 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(pid))
        except (OSError, IndexError, ValueError):
            pass
    total, stack = 0, [root]
    while stack:
        pid = stack.pop()
        stack.extend(children.get(pid, []))
        try:
            with open(f'/proc/{pid}/status') as f:
                for line in f:
                    if line.startswith('VmRSS:'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def run_once(program, url, workdir):
    Handler.done.clear()
    start = time.monotonic()
    proc = subprocess.Popen([program, url], cwd=workdir, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not Handler.done.wait(60):
            raise RuntimeError(f'{program} never loaded the page')
        elapsed = Handler.done_at - start
        time.sleep(1.0)  # let the page settle before reading memory
        rss = tree_rss_kb(proc.pid)
    finally:
        stop_process_group(proc)
    return elapsed, rss


def main():
    quillet, floor = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/page'
    results = {'quillet': [], 'floor': []}
    with tempfile.TemporaryDirectory() as workdir:
        run_once(floor, url, workdir)  # warm the disk cache for both
        for _ in range(runs):
            for name, program in (('floor', floor), ('quillet', quillet)):
                results[name].append(run_once(program, url, workdir))
    server.shutdown()
    med = {n: (statistics.median(t for t, _ in r), statistics.median(m for _, m in r)) for n, r in results.items()}
    for name, (t, m) in med.items():
        print(f'{name:8s} start-to-loaded {t * 1000:7.0f} ms   tree RSS {m / 1024:7.1f} MiB')
    print(f'ratio    time {med["quillet"][0] / med["floor"][0]:.3f}   memory {med["quillet"][1] / med["floor"][1]:.3f}')


if __name__ == '__main__':
    main()
