#!/usr/bin/env python3
"""CPU time of following a download: Quillet against the floor program.

Serves one file of SIZE bytes (1 GiB by default, made on the fly, with a
length and an attachment disposition) from 127.0.0.1, lets each program load
its address, and reads the CPU time (user + system) of the program's own
process, not its engine helpers, when the file is complete on disk: once in
total and once counted from the moment the download began. Each program runs
with a temporary HOME, so the files land there and the real home is left
alone. Needs a display (run under xvfb-run -a).

usage: download_cpu.py QUILLET FLOOR [RUNS] [SIZE]
"""
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from bench_process import stop_process_group  # noqa: E402

NAME = 'bench-download.bin'
CHUNK = bytes(range(256)) * 1024  # 256 KiB
TICK = os.sysconf('SC_CLK_TCK')


class Handler(http.server.BaseHTTPRequestHandler):
    size = 1 << 30

    def do_GET(self):
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Disposition', f'attachment; filename="{NAME}"')
        self.send_header('Content-Length', str(Handler.size))
        self.end_headers()
        left = Handler.size
        try:
            while left > 0:
                piece = CHUNK[:min(left, len(CHUNK))]
                self.wfile.write(piece)
                left -= len(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def find_download(home):
    for folder in (home, os.path.join(home, 'Downloads')):
        path = os.path.join(folder, NAME)
        if os.path.exists(path):
            return path
    return None


def run_once(program, url):
    with tempfile.TemporaryDirectory() as home:
        os.makedirs(os.path.join(home, 'Downloads'))
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'),
                   XDG_DATA_HOME=os.path.join(home, '.local/share'), XDG_CACHE_HOME=os.path.join(home, '.cache'))
        proc = subprocess.Popen([program, url], cwd=home, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            deadline = time.monotonic() + 600
            path, at_start = None, None
            while time.monotonic() < deadline:
                if path is None:
                    path = find_download(home)
                    if path is not None:
                        at_start = cpu_seconds(proc.pid)
                elif os.path.getsize(path) >= Handler.size:
                    return cpu_seconds(proc.pid), cpu_seconds(proc.pid) - at_start
                time.sleep(0.05)
            raise RuntimeError(f'{program} did not finish the download')
        finally:
            stop_process_group(proc)


def main():
    quillet, floor = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    if len(sys.argv) > 4:
        Handler.size = int(sys.argv[4])
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/{NAME}'
    results = {'floor': [], 'quillet': []}
    for _ in range(runs):
        for name, program in (('floor', floor), ('quillet', quillet)):
            results[name].append(run_once(program, url))
    server.shutdown()
    med = {n: (statistics.median(t for t, _ in r), statistics.median(d for _, d in r)) for n, r in results.items()}
    for name, (total, during) in med.items():
        print(f'{name:8s} CPU total {total:6.2f} s   during the download {during:6.2f} s')
    print(f'ratio    total {med["quillet"][0] / med["floor"][0]:.3f}   during {med["quillet"][1] / max(med["floor"][1], 1e-9):.3f}'
          f'   (size {Handler.size} bytes, median of {runs})')


if __name__ == '__main__':
    main()
