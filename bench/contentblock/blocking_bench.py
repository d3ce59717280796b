#!/usr/bin/env python3
"""What content blocking costs a later start, and what it saves a page full
of ads and trackers: one build of Quillet, with EasyList and EasyPrivacy on
and with blocking off, in alternating rounds of one run.

start: a copy of QUILLET in a folder of its own (its profile beside it) is
started once with the lists on, which translates and compiles them into the
profile; every later "on" start loads them from there (the script checks
that the compiled store stays as it was, so no round compiles again). "Off"
starts the same copy with QUILLET_FILTER_LISTS set empty. Each round starts
both, in turn (which goes first alternates), on one local page, and measures
process start to the page's load event and the process tree's PSS once
loaded (bench/startup_bench.py's page, server and helpers); it prints the
medians, the paired ratios (each round's on against its off) and both
start-up timelines.

proxy: the same copy, its engine pointed through http_proxy at a local
server that answers for every host name, opens a page whose host is its own
and that pulls 200 addresses of third-party ad and tracker hosts taken from
the lists (scripts and images, half from each list), then the same page
again in the same window. Each run measures each load's page request
reaching the server to its load event, and counts the requests the server
saw per load, with blocking on and off.

Needs a display (xvfb-run -a), a release build and Debian's
webext-ublock-origin-firefox.

usage: blocking_bench.py QUILLET [ROUNDS] [start|proxy ...]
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
import startup_bench  # noqa: E402
from bench_process import stop_process_group  # noqa: E402

LISTS = ('/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/'
         'assets/thirdparties/easylist/')
FIRST_COMPILE_SECONDS = 600


def uptime():
    with open('/proc/loadavg') as f:
        return ' '.join(f.read().split()[:3])


def store_state(folder):
    """The compiled rules' files with their sizes and times: a later start
    that compiled again would change them."""
    store = os.path.join(folder, 'CustomCache', 'ContentFilters')
    state = {}
    for root, _, files in os.walk(store):
        for name in files:
            path = os.path.join(root, name)
            info = os.stat(path)
            state[os.path.relpath(path, store)] = (info.st_size, info.st_mtime_ns)
    return state


def mark_time(run, step):
    for name, t in run['marks']:
        if name == step:
            return t
    return None


def ratio_line(name, on, off, key, scale=1.0, unit=''):
    paired = statistics.median(a[key] / b[key] for a, b in zip(on, off))
    m_on = statistics.median(r[key] for r in on)
    m_off = statistics.median(r[key] for r in off)
    diffs = statistics.median((a[key] - b[key]) for a, b in zip(on, off))
    print(f'{name:22s} on {m_on * scale:8.1f}{unit}  off {m_off * scale:8.1f}{unit}  '
          f'ratio of medians {m_on / m_off:5.3f}  paired ratio {paired:5.3f}  '
          f'paired difference {diffs * scale:+7.1f}{unit}')


def bench_start(program, folder, rounds):
    env_on = {k: v for k, v in os.environ.items() if k not in ('QUILLET_BENCH_MARKS', 'QUILLET_FILTER_LISTS')}
    env_off = dict(env_on, QUILLET_FILTER_LISTS='')
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), startup_bench.Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f'http://127.0.0.1:{server.server_address[1]}/page'
    workdir = tempfile.mkdtemp(prefix='quillet-blocking-bench-')
    try:
        if not store_state(folder):
            print('first start: translating and compiling the lists into the profile...', flush=True)
            # The page waits for the rules, so its load event comes once they are in.
            original = startup_bench.Handler.done.wait
            startup_bench.Handler.done.wait = lambda _timeout: original(FIRST_COMPILE_SECONDS)
            try:
                first = startup_bench.run_once([program], env_on, url, workdir)
            finally:
                startup_bench.Handler.done.wait = original
            print(f'  first page loaded {first["loaded"]:.1f} s after the start')
        compiled = store_state(folder)
        if not any(name.endswith('lists.ini') for name in compiled):
            sys.exit('no compiled lists in the profile after the first start')
        startup_bench.run_once([program], env_on, url, workdir)  # warm the disk cache
        startup_bench.run_once([program], env_off, url, workdir)
        on, off = [], []
        print(f'load before the rounds: {uptime()}', flush=True)
        for i in range(rounds):
            order = [('on', env_on, on), ('off', env_off, off)]
            if i % 2:
                order.reverse()
            for _, env, results in order:
                results.append(startup_bench.run_once([program], env, url, workdir))
            if store_state(folder) != compiled:
                sys.exit('an "on" start changed the compiled rules: it was not a later start')
        print(f'load after the rounds: {uptime()}')
    finally:
        server.shutdown()
        shutil.rmtree(workdir, ignore_errors=True)

    for run in on:
        if mark_time(run, 'content filters ready') is None:
            sys.exit('an "on" start never had its rules ready')
    print(f'\nlater starts, {rounds} rounds, medians (times from process start)')
    ratio_line('navigation started', on, off, 'requested', 1000, ' ms')
    ratio_line('load event', on, off, 'loaded', 1000, ' ms')
    ratio_line('tree RSS', on, off, 'rss', 1 / 1024, ' MiB')
    ratio_line('tree PSS', on, off, 'pss', 1 / 1024, ' MiB')
    print(f'goal: load event paired ratio <= 1.02, PSS difference <= +10 MiB')
    for name, runs in (('on', on), ('off', off)):
        print(f'\n{name}: timeline (medians, ms from process start)')
        for step, t, count in startup_bench.median_timeline(runs):
            note = '' if count == len(runs) else f'   (in {count} of {len(runs)} runs)'
            print(f'  {t * 1000:7.0f}  {step}{note}')
    print('\nper round (ms to load event, MiB PSS): on / off')
    for a, b in zip(on, off):
        print(f'  {a["loaded"] * 1000:6.0f} / {b["loaded"] * 1000:6.0f}   {a["pss"] / 1024:6.1f} / {b["pss"] / 1024:6.1f}')


def tracker_hosts(count):
    """Hosts of plain "||host^" address filters, taken evenly through each
    list: third-party ad servers from EasyList, trackers from EasyPrivacy."""
    hosts = []
    for name in ('easylist.txt', 'easyprivacy.txt'):
        found, known = [], set()
        with open(os.path.join(LISTS, name), encoding='utf-8') as f:
            for line in f:
                line = line.strip()
                if not line.startswith('||') or '/' in line or '*' in line:
                    continue
                body, _, options = line[2:].partition('$')
                if not body.endswith('^') or options not in ('', 'third-party'):
                    continue
                host = body[:-1]
                if '.' in host and host not in known and all(c.isalnum() or c in '.-' for c in host):
                    known.add(host)
                    found.append(host)
        step = max(1, len(found) // (count // 2))
        hosts.extend(found[::step][:count // 2])
    return hosts


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    """Answers every address it is asked for as the proxy of the engine."""
    lock = threading.Lock()
    seen = []
    times = {}
    done = threading.Event()
    page = b''
    site = 'http://news.quillet-bench.test'

    def do_GET(self):
        now = time.monotonic()
        with ProxyHandler.lock:
            ProxyHandler.seen.append(self.path)
        load = self.path.rpartition('=')[2]
        if self.path.startswith(self.site + '/page'):
            ProxyHandler.times.setdefault('page' + load, now)
            body, kind = ProxyHandler.page.replace(b'LOAD', load.encode()), 'text/html'
        elif self.path.startswith(self.site + '/done'):
            ProxyHandler.times.setdefault('done' + load, now)
            body, kind = b'ok', 'text/plain'
        elif self.path.endswith('.js'):
            body, kind = b'void 0;', 'application/javascript'
        else:
            body, kind = GIF, 'image/gif'
        self.send_response(200)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-store')
        self.end_headers()
        self.wfile.write(body)
        if self.path.startswith(self.site + '/done?load=2'):
            ProxyHandler.done.set()

    def log_message(self, *args):
        pass


class ProxyServer(http.server.ThreadingHTTPServer):
    # The engine opens many connections to its proxy at once.
    request_queue_size = 256
    daemon_threads = True


GIF = (b'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,'
       b'\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;')


def tracker_page(hosts):
    parts = ['<html><head><title>News</title></head><body><h1>News</h1><p>An article.</p>']
    for i, host in enumerate(hosts):
        if i % 2:
            parts.append(f'<img src="http://{host}/pixel.gif?id={i}" width="1" height="1">')
        else:
            parts.append(f'<script src="http://{host}/ads.js?id={i}"></script>')
    # Loaded twice in one process: the first load of a web process also
    # pays for setting up the rules there, the second does not.
    parts.append("<script>addEventListener('load', () => fetch('/done?load=LOAD').then(() => {"
                 " if ('LOAD' == '1') location.replace('/page?load=2'); }));</script></body></html>")
    return '\n'.join(parts).encode()


def bench_proxy(program, folder, rounds):
    hosts = tracker_hosts(200)
    ProxyHandler.page = tracker_page(hosts)
    server = ProxyServer(('127.0.0.1', 0), ProxyHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    proxy = f'http://127.0.0.1:{server.server_address[1]}'
    base = {k: v for k, v in os.environ.items()
            if k not in ('QUILLET_BENCH_MARKS', 'QUILLET_FILTER_LISTS', 'no_proxy', 'NO_PROXY')}
    base.update(http_proxy=proxy, HTTP_PROXY=proxy)
    envs = {'on': base, 'off': dict(base, QUILLET_FILTER_LISTS='')}
    url = ProxyHandler.site + '/page?load=1'

    def run(env, timeout=120):
        ProxyHandler.done.clear()
        with ProxyHandler.lock:
            ProxyHandler.seen = []
            ProxyHandler.times = {}
        proc = subprocess.Popen([program, url], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        try:
            if not ProxyHandler.done.wait(timeout):
                raise RuntimeError('the page never loaded through the proxy')
            time.sleep(0.5)  # late requests still count
            with ProxyHandler.lock:
                seen = list(ProxyHandler.seen)
                times = dict(ProxyHandler.times)
        finally:
            stop_process_group(proc)
        # What each load asked for: its page, its done, and what it pulled.
        third = [a for a in seen if not a.startswith(ProxyHandler.site)]
        return {'first': times['done1'] - times['page1'], 'second': times['done2'] - times['page2'],
                'requests': len(seen) / 2, 'third': len(third) / 2, 'hosts': {a.split('/')[2] for a in third}}

    try:
        run(envs['on'], FIRST_COMPILE_SECONDS)  # compiles the lists when no start did
        run(envs['off'])
        print(f'\nload before the rounds: {uptime()}', flush=True)
        results = {'on': [], 'off': []}
        for i in range(rounds):
            for name in (('on', 'off') if i % 2 == 0 else ('off', 'on')):
                results[name].append(run(envs[name]))
        print(f'load after the rounds: {uptime()}')
    finally:
        server.shutdown()

    on, off = results['on'], results['off']
    print(f'\na page pulling {len(hosts)} third-party ad and tracker addresses through the proxy, {rounds} rounds')
    ratio_line('first load', on, off, 'first', 1000, ' ms')
    ratio_line('second load', on, off, 'second', 1000, ' ms')
    print('(page request to load event; the second load is the same page again in the same window)')
    for name, runs in results.items():
        counts = sorted({r['requests'] for r in runs})
        third = sorted({r['third'] for r in runs})
        print(f'{name:4s} requests the proxy saw per load: {counts} (third-party: {third})')
    allowed = set().union(*(r['hosts'] for r in on))
    if allowed:
        print(f'third-party hosts let through with blocking on: {" ".join(sorted(allowed))}')


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    quillet = os.path.abspath(args[0])
    rounds = int(args[1]) if len(args) > 1 and args[1].isdigit() else 7
    parts = [a for a in args[1:] if not a.isdigit()] or ['start', 'proxy']
    folder = tempfile.mkdtemp(prefix='quillet-blocking-')
    program = os.path.join(folder, 'quillet')
    shutil.copy2(quillet, program)
    try:
        print(f'load at the start: {uptime()}')
        if 'start' in parts:
            bench_start(program, folder, rounds)
        if 'proxy' in parts:
            if not store_state(folder):
                print('first start: translating and compiling the lists into the profile...', flush=True)
            bench_proxy(program, folder, rounds)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    main()
