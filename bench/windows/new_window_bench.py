#!/usr/bin/env python3
"""What a second window costs: the process tree's resident and proportional
memory (RSS, PSS) with one window and with two (the second opened by a
target=_blank link), and the time from the click on that link to the new
window's page loaded, paired against a click on a link that loads the same
page in the first window. Needs a display (xvfb-run -a) and xdotool.

    xvfb-run -a bench/windows/new_window_bench.py build/release/quillet [ROUNDS] [--noopener]

The link has rel="opener", so that the new page is related to its opener and
the engine keeps it in the opener's web process; with --noopener it is a plain
target=_blank link, which the engine treats as noopener and gives a web
process of its own.

Each round starts the program afresh (no session bus, so that no running
Quillet takes the address), lets it settle, reads the memory, clicks the link
that opens a new window, waits for the new page's load event (the page
fetches /loaded from it), lets it settle, reads the memory again, closes the
new window and clicks the link that loads the page in place. The two clicks
swap their order every other round. Prints the medians and the paired ratios.
"""
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from bench_process import stop_process_group  # noqa: E402
from startup_bench import process_tree, tree_memory_kb  # noqa: E402

OPENER = b"""<html><head><title>Opener</title></head><body style="margin:0">
<a href="/target?new" target="_blank" REL style="display:block;height:200px;background:#ccf">new window</a>
<a href="/target?same" style="display:block;height:200px;background:#cfc">same window</a>
</body></html>"""
TARGET = b"""<html><head><title>Target</title></head><body><h1>Target page</h1>
<p>Some text to lay out.</p><script>
window.addEventListener('load', function () { fetch('/loaded' + location.search); });
</script></body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    lock = threading.Lock()
    loaded = {}
    event = threading.Condition(lock)

    def do_GET(self):
        now = time.monotonic()
        if self.path.startswith('/loaded'):
            with Handler.lock:
                Handler.loaded[self.path.partition('?')[2]] = now
                Handler.event.notify_all()
            body = b'ok'
        elif self.path.startswith('/target'):
            body = TARGET
        else:
            body = OPENER
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-store')
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def tree_processes(root):
    """(pid, name, PSS kB) of root and all its descendants."""
    found = []
    for pid in process_tree(root):
        try:
            with open(f'/proc/{pid}/comm') as f:
                name = f.read().strip()
            pss = 0
            with open(f'/proc/{pid}/smaps_rollup') as f:
                for line in f:
                    if line.startswith('Pss:'):
                        pss = int(line.split()[1])
            found.append((pid, name, pss))
        except OSError:
            pass
    return found


def web_processes(processes):
    return sorted(pid for pid, name, _ in processes if name.startswith('WebKitWebProces'))


def xdotool(*args):
    return subprocess.run(['xdotool', *args], capture_output=True, text=True).stdout.strip()


def wait_window(title, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = xdotool('search', '--onlyvisible', '--name', title)
        if found:
            return found.splitlines()
        time.sleep(0.1)
    raise RuntimeError(f'no window {title!r}')


def click_and_wait(window, y, key):
    with Handler.lock:
        Handler.loaded.pop(key, None)
    xdotool('mousemove', '--window', window, '300', str(y))
    start = time.monotonic()
    xdotool('click', '1')
    with Handler.lock:
        if not Handler.event.wait_for(lambda: key in Handler.loaded, 60):
            raise RuntimeError(f'the {key} page never loaded')
        return Handler.loaded[key] - start


def one_round(program, url, new_first):
    folder = tempfile.mkdtemp(prefix='quillet-windows-bench-')
    exe = os.path.join(folder, 'quillet')
    shutil.copy(program, exe)
    env = {k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'}
    proc = subprocess.Popen([exe, url], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        first = wait_window('^Quillet \\+ Opener$')[0]
        time.sleep(2.0)  # settle before reading memory
        one = tree_memory_kb(proc.pid)
        one_processes = tree_processes(proc.pid)
        result = {}
        for step in (['new', 'same'] if new_first else ['same', 'new']):
            if step == 'new':
                result['new'] = click_and_wait(first, 100, 'new')
                time.sleep(2.0)
                result['two'] = tree_memory_kb(proc.pid)
                result['two_processes'] = tree_processes(proc.pid)
                second = [w for w in wait_window('^Quillet \\+ Target$') if w != first][0]
                xdotool('windowfocus', second)
                xdotool('key', 'ctrl+w')
                deadline = time.monotonic() + 30
                while len(xdotool('search', '--onlyvisible', '--name', '^Quillet').splitlines()) > 1:
                    if time.monotonic() > deadline:
                        raise RuntimeError('the second window did not close')
                    time.sleep(0.1)
            else:
                result['same'] = click_and_wait(first, 300, 'same')
                xdotool('windowfocus', first)
                xdotool('key', 'alt+Left')
                wait_window('^Quillet \\+ Opener$')
                time.sleep(1.0)
        result['one'] = one
        result['one_processes'] = one_processes
        return result
    finally:
        stop_process_group(proc)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    args = [a for a in sys.argv[1:] if a != '--noopener']
    global OPENER
    OPENER = OPENER.replace(b'REL', b'' if '--noopener' in sys.argv else b'rel="opener"')
    program = os.path.abspath(args[0])
    rounds = int(args[1]) if len(args) > 1 else 5
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/opener'
    runs = [one_round(program, url, new_first=(i % 2 == 0)) for i in range(rounds)]
    server.shutdown()

    def med(values):
        return statistics.median(values)
    rss1, pss1 = med([r['one'][0] for r in runs]), med([r['one'][1] for r in runs])
    rss2, pss2 = med([r['two'][0] for r in runs]), med([r['two'][1] for r in runs])
    added = med([r['two'][1] / r['one'][1] - 1 for r in runs])
    added_kb = med([r['two'][1] - r['one'][1] for r in runs])
    print(f'rounds: {rounds}, link: {"target=_blank (noopener)" if "--noopener" in sys.argv else "target=_blank rel=opener"}')
    print(f'one window:  RSS {rss1 / 1024:.1f} MiB  PSS {pss1 / 1024:.1f} MiB')
    print(f'two windows: RSS {rss2 / 1024:.1f} MiB  PSS {pss2 / 1024:.1f} MiB')
    print(f'the second window adds (paired median) {added * 100:.1f} % PSS '
          f'({added_kb / 1024:.1f} MiB); goal: at most 15 %')
    webs1 = [len(web_processes(r['one_processes'])) for r in runs]
    webs2 = [len(web_processes(r['two_processes'])) for r in runs]
    shared = sum(1 for r in runs if web_processes(r['one_processes']) == web_processes(r['two_processes']))
    print(f'web processes: one window {webs1}, two windows {webs2}; '
          f'the second window added none (its page is in the first one\'s) in {shared} of {rounds} rounds')
    kinds = sorted({name for r in runs for key in ('one_processes', 'two_processes') for _, name, _ in r[key]})

    def kind_pss(processes, kind):
        return sum(pss for _, name, pss in processes if name == kind)
    print('PSS added by kind (paired median, MiB): ' + ', '.join(
        f'{kind} {med([kind_pss(r["two_processes"], kind) - kind_pss(r["one_processes"], kind) for r in runs]) / 1024:+.1f}'
        for kind in kinds))
    last = runs[-1]
    for label, key in (('one window', 'one_processes'), ('two windows', 'two_processes')):
        listing = ', '.join(f'{name}[{pid}] {pss / 1024:.1f}' for pid, name, pss in last[key])
        print(f'last round, {label} (name[pid] PSS MiB): {listing}')
    new, same = med([r['new'] for r in runs]), med([r['same'] for r in runs])
    ratio = med([r['new'] / r['same'] for r in runs])
    print(f'click to page loaded: new window {new * 1000:.0f} ms, same window {same * 1000:.0f} ms, '
          f'paired ratio {ratio:.2f}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
