#!/usr/bin/env python3
"""Network inspection benchmarks (run under xvfb-run -a; not a test).

Page load:  page_load_bench.py QUILLET FLOOR [RUNS]
  A page with 50 images (never cached) loads itself 11 times in each program
  (the first load is not counted); each load reports performance.now() at its
  load event. Quillet runs as shipped: the capture is armed at every
  navigation start and asks for each first response's body, and the two
  request filters are registered. Prints the median load time of each program
  and their ratio (the aim: Quillet / floor <= 1.03).

Memory:     page_load_bench.py --memory CAPTURE_BENCH [MIB [nocapture]]
  Serves one page of MIB MiB (default 100) from this process and runs
  quillet_capture_memory_bench against it.
"""
import http.server
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from bench_process import stop_process_group  # noqa: E402

LOADS = 11
IMAGES = 50
PNG = bytes.fromhex(
    '89504e470d0a1a0a0000000d4948445200000001000000010806000000'
    '1f15c4890000000d49444154789c6360f8cfc0f01f0005000201e221bc330000000049454e44ae426082')


def page(i):
    imgs = ''.join(f'<img src="/img/{i}/{n}.png" width=8 height=8>' for n in range(IMAGES))
    nxt = f'/page?i={i + 1}' if i + 1 < LOADS else ''
    return (f'<html><head><title>Bench {i}</title></head><body>{imgs}<script>'
            f"window.addEventListener('load', function () {{"
            f"  fetch('/done?i={i}&ms=' + performance.now()).then(function () {{"
            f"    if ('{nxt}') location.href = '{nxt}'; }}); }});"
            f'</script></body></html>').encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    times = []
    finished = threading.Event()
    big = b''

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        ctype = 'text/html'
        if url.path == '/page':
            body = page(int(query.get('i', ['0'])[0]))
        elif url.path.startswith('/img/'):
            body, ctype = PNG, 'image/png'
        elif url.path == '/done':
            i = int(query['i'][0])
            if i > 0:
                Handler.times.append(float(query['ms'][0]))
            if i + 1 >= LOADS:
                Handler.finished.set()
            body = b'ok'
        elif url.path == '/big':
            body = Handler.big
        else:
            body = b''
        self.send_response(200)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-store')
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve():
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f'http://127.0.0.1:{server.server_address[1]}'


def run_program(program, url, workdir):
    Handler.times = []
    Handler.finished.clear()
    proc = subprocess.Popen([program, url], cwd=workdir, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not Handler.finished.wait(120):
            raise RuntimeError(f'{program} did not finish its loads')
        return list(Handler.times)
    finally:
        stop_process_group(proc)


def page_load(quillet, floor, runs):
    quillet, floor = os.path.abspath(quillet), os.path.abspath(floor)
    server, base = serve()
    times = {'floor': [], 'quillet': []}
    with tempfile.TemporaryDirectory() as workdir:
        for _ in range(runs):
            for name, program in (('floor', floor), ('quillet', quillet)):
                times[name] += run_program(program, base + '/page?i=0', workdir)
    server.shutdown()
    med = {n: statistics.median(t) for n, t in times.items()}
    for n, m in med.items():
        print(f'{n:8s} median page load {m:7.1f} ms over {len(times[n])} loads')
    print(f'ratio    {med["quillet"] / med["floor"]:.3f}')


def memory(bench, mib):
    size = mib * 1024 * 1024
    head, tail = b'<html><body><!--', b'--></body></html>'
    Handler.big = head + b'a' * (size - len(head) - len(tail)) + tail
    server, base = serve()
    result = subprocess.run([bench, base + '/big', str(size)] + sys.argv[4:5], timeout=600)
    server.shutdown()
    sys.exit(result.returncode)


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == '--memory':
        memory(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 100)
    elif len(sys.argv) >= 3:
        page_load(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 3)
    else:
        print(__doc__)
        sys.exit(2)
