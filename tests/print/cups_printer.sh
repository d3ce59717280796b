#!/bin/sh
# A print server of the tests' own: cupsd on a socket in the build tree with
# one PDF queue, "QuilletPDF", as its default printer; each job's document
# lands in DIR/printed.pdf. "start DIR" leaves cupsd running (its id in DIR/cupsd.pid),
# "stop DIR" ends that process. Nothing of the system's print set-up is touched.
set -eu
action=$1
dir=$2
case "$action" in
start)
  rm -rf "$dir"
  mkdir -p "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/conf/ppd" "$dir/serverbin/backend"
  # The system's helpers, plus a backend that keeps each job's document as a file.
  for part in cgi-bin daemon filter monitor notifier; do
    [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$dir/serverbin/$part"
  done
  cat > "$dir/serverbin/backend/quilletfile" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct quilletfile "Unknown" "Quillet test file"'; exit 0; fi
out=${DEVICE_URI#quilletfile:}
if [ $# -ge 6 ]; then cp "$6" "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out"
BACKEND
  chmod 755 "$dir/serverbin/backend/quilletfile"
  cat > "$dir/conf/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat > "$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin $dir/serverbin
CONF
  chmod -R go-w "$dir"
  chmod 777 "$dir"
  # Its own output goes to a file: a test runner waits for every holder of its pipes.
  /usr/sbin/cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  i=0
  until [ -S "$dir/cups.sock" ] && lpstat -h "$dir/cups.sock" -r >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -gt 300 ]; then echo "cupsd did not come up" >&2; cat "$dir/log/error_log" >&2 || true; exit 1; fi
    sleep 0.1
  done
  lpadmin -h "$dir/cups.sock" -p QuilletPDF -E -v "quilletfile:$dir/printed.pdf"
  lpadmin -h "$dir/cups.sock" -d QuilletPDF
  lpstat -h "$dir/cups.sock" -d
  ;;
stop)
  if [ -f "$dir/cupsd.pid" ]; then kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true; rm -f "$dir/cupsd.pid"; fi
  ;;
esac
