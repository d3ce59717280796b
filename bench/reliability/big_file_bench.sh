#!/bin/sh
# A big HTML file loaded through the window as a string, on the real engine
# (run under xvfb-run -a; not a test).
# usage: big_file_bench.sh BENCH_BINARY [MIB [TIMEOUT_S [CAP_MIB [sparse]]]]
# Makes a file of MIB MiB (default 1024) of realistic repeated markup in
# /var/tmp (checking the free space first), runs reliability_big_body_bench in
# its load-file mode (figures: how long the load holds the main thread, peak
# RSS of this process and of each engine process, whether the renderer
# survives, the debug lines, whether the next navigation works), and always
# removes the file. The run ends at TIMEOUT_S (default 120) or when the
# engine's processes together pass CAP_MIB of RSS (default 9000). With
# "sparse" the file is a hole of NULs instead (made instantly; as markup it
# ends at its first NUL, so it says little about real pages).
set -eu
bench=$1
mib=${2:-1024}
timeout=${3:-120}
cap=${4:-9000}
kind=${5:-text}
dir=$(mktemp -d /var/tmp/quillet-bigfile-XXXXXX)
trap 'rm -rf "$dir"' EXIT INT TERM
free_mib=$(df -Pm "$dir" | awk 'NR==2 {print $4}')
if [ "$free_mib" -lt $((mib * 2)) ]; then
  echo "only $free_mib MiB free in /var/tmp; need $((mib * 2))" >&2
  exit 1
fi
file=$dir/big.html
started=$(date +%s.%N)
if [ "$kind" = sparse ]; then
  truncate -s "${mib}M" "$file"
else
python3 - "$file" "$mib" <<'PY'
import sys
path, mib = sys.argv[1], int(sys.argv[2])
line = (b'<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod '
        b'tempor incididunt ut labore et dolore magna aliqua.</p>\n')
block = line * ((1 << 20) // len(line) + 1)
with open(path, 'wb') as f:
    f.write(b'<html><head><title>Big</title></head><body>\n')
    left = (mib << 20) - f.tell()
    while left > 0:
        n = min(len(block), left)
        f.write(block[:n])
        left -= n
PY
fi
echo "file: $(stat -c %s "$file") bytes, made in $(echo "$(date +%s.%N) - $started" | bc) s"
small="data:text/html,<html><body>small</body></html>"
/usr/bin/time -v "$bench" "$small" "load-file:$file" "$timeout" "$cap" 2>"$dir/time.txt" || echo "bench exit $?"
grep -E "Maximum resident|Elapsed" "$dir/time.txt" || true
