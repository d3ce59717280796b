#!/usr/bin/env python3
"""Start-up and memory of Quillet against the floor program and surf.

Runs each program in turn on the same local page, round after round, so that
the machine's load falls alike on all of them, and prints the medians of:
  - process start to the page's request reaching the server (the navigation
    has started),
  - process start to the page's load event (the page calls back to the
    server),
  - resident (RSS) and proportional (PSS) memory of the whole process tree
    once loaded,
then each program's ratios to floor, floor-cairo and floor-nogl, and Quillet's own
start-up timeline from the marks it writes when QUILLET_BENCH_MARKS is set.

The programs: floor (a bare GTK 4 window with one engine view), floor-cairo
(the same with GTK's cairo renderer and the engine without compositing),
floor-nogl (the same, with neither GTK nor the engine loading OpenGL: all that
Quillet changes without a GPU), Quillet, and surf when installed
(bench/setup.sh installs it). Needs a display: run under xvfb-run -a, from a
release build.

usage: startup_bench.py QUILLET FLOOR [RUNS] [--no-surf] [NAME=PROGRAM ...]
Each NAME=PROGRAM adds a program that takes the address as its argument (for
instance an older Quillet, to compare two builds in one run).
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

from bench_process import stop_process_group

PAGE = b"""<html><head><title>Bench</title></head><body><h1>Bench page</h1>
<p>Some text to lay out.</p><script>
window.addEventListener('load', function () { fetch('/done'); });
</script></body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    lock = threading.Lock()
    times = {}
    done = threading.Event()

    def do_GET(self):
        now = time.monotonic()
        key = 'done' if self.path.startswith('/done') else 'page' if self.path.startswith('/page') else None
        if key:
            with Handler.lock:
                Handler.times.setdefault(key, now)
        body = b'ok' if key == 'done' else PAGE
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        # Every run fetches the page anew: no program gains from a cache.
        self.send_header('Cache-Control', 'no-store')
        self.end_headers()
        self.wfile.write(body)
        if key == 'done':
            Handler.done.set()

    def log_message(self, *args):
        pass


def process_tree(root):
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
    tree, stack = [], [root]
    while stack:
        pid = stack.pop()
        tree.append(pid)
        stack.extend(children.get(pid, []))
    return tree


def tree_memory_kb(root):
    """Resident and proportional memory of root and all its descendants."""
    rss = pss = 0
    for pid in process_tree(root):
        try:
            with open(f'/proc/{pid}/smaps_rollup') as f:
                for line in f:
                    if line.startswith('Rss:'):
                        rss += int(line.split()[1])
                    elif line.startswith('Pss:'):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


def read_marks(path, start):
    """Quillet's marks as (step, seconds since the process was started)."""
    marks = []
    try:
        with open(path) as f:
            for line in f:
                stamp, _, step = line.rstrip('\n').partition(' ')
                marks.append((step, int(stamp) / 1e6 - start))
    except (OSError, ValueError):
        pass
    return marks


def run_once(command, env, url, workdir):
    Handler.done.clear()
    with Handler.lock:
        Handler.times = {}
    marks_file = os.path.join(workdir, 'marks')
    if os.path.exists(marks_file):
        os.unlink(marks_file)
    env = dict(env, QUILLET_BENCH_MARKS=marks_file)
    start = time.monotonic()
    proc = subprocess.Popen(command + [url], cwd=workdir, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not Handler.done.wait(60):
            raise RuntimeError(f'{command[0]} never loaded the page')
        with Handler.lock:
            requested, loaded = Handler.times['page'] - start, Handler.times['done'] - start
        time.sleep(1.0)  # let the page settle before reading memory
        rss, pss = tree_memory_kb(proc.pid)
    finally:
        stop_process_group(proc)
    return {'requested': requested, 'loaded': loaded, 'rss': rss, 'pss': pss,
            'marks': read_marks(marks_file, start)}


def median_timeline(runs):
    """Median time of each mark over the runs, in the order first written."""
    steps = []
    for run in runs:
        for step, _ in run['marks']:
            if step not in steps:
                steps.append(step)
    timeline = []
    for step in steps:
        times = [t for run in runs for s, t in run['marks'] if s == step]
        timeline.append((step, statistics.median(times), len(times)))
    return timeline


def main():
    args = [a for a in sys.argv[1:] if a != '--no-surf']
    extras = [a for a in args if '=' in a]
    args = [a for a in args if '=' not in a]
    if len(args) < 2:
        sys.exit(__doc__)
    quillet, floor = os.path.abspath(args[0]), os.path.abspath(args[1])
    rounds = int(args[2]) if len(args) > 2 else 5
    env = {k: v for k, v in os.environ.items() if k != 'QUILLET_BENCH_MARKS'}
    programs = {
        'floor': [floor],
        'floor-cairo': [floor, '--cairo'],
        'floor-nogl': [floor, '--no-gl'],
        'quillet': [quillet],
    }
    for extra in extras:
        name, _, path = extra.partition('=')
        programs[name] = [os.path.abspath(path)]
    surf = shutil.which('surf')
    if '--no-surf' not in sys.argv and surf:
        programs['surf'] = [surf]
    elif '--no-surf' not in sys.argv:
        print('surf is not installed (bench/setup.sh installs it); measuring without it')

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/page'
    results = {name: [] for name in programs}
    with tempfile.TemporaryDirectory() as workdir:
        for command in programs.values():
            run_once(command, env, url, workdir)  # warm the disk cache for every program
        for _ in range(rounds):
            for name, command in programs.items():
                results[name].append(run_once(command, env, url, workdir))
    server.shutdown()

    med = {name: {key: statistics.median(r[key] for r in runs) for key in ('requested', 'loaded', 'rss', 'pss')}
           for name, runs in results.items()}
    print(f'{rounds} rounds, medians; times from process start')
    print(f'{"program":12s} {"navigation":>10s} {"loaded":>8s} {"tree RSS":>9s} {"tree PSS":>9s}')
    for name, m in med.items():
        print(f'{name:12s} {m["requested"] * 1000:7.0f} ms {m["loaded"] * 1000:5.0f} ms '
              f'{m["rss"] / 1024:5.0f} MiB {m["pss"] / 1024:5.0f} MiB')
    for base in ('floor', 'floor-cairo', 'floor-nogl'):
        print(f'\nratios to {base}')
        print(f'{"program":12s} {"navigation":>10s} {"loaded":>8s} {"tree RSS":>9s} {"tree PSS":>9s} '
              f'{"loaded, paired":>15s}')
        for name, m in med.items():
            b = med[base]
            # The paired ratio compares each round's two runs, made moments apart.
            paired = statistics.median(r['loaded'] / p['loaded'] for r, p in zip(results[name], results[base]))
            print(f'{name:12s} {m["requested"] / b["requested"]:10.2f} {m["loaded"] / b["loaded"]:8.2f} '
                  f'{m["rss"] / b["rss"]:9.2f} {m["pss"] / b["pss"]:9.2f} {paired:15.2f}')
    for name, runs in results.items():
        timeline = median_timeline(runs)
        if not timeline:
            continue
        print(f'\n{name} timeline (medians, ms from process start)')
        for step, t, count in timeline:
            note = '' if count == len(runs) else f'   (in {count} of {len(runs)} runs)'
            print(f'  {t * 1000:7.0f}  {step}{note}')
        print(f'  {med[name]["requested"] * 1000:7.0f}  page requested (server)')
        print(f'  {med[name]["loaded"] * 1000:7.0f}  load event (server)')


if __name__ == '__main__':
    main()
