#!/usr/bin/env bash
# A full spool: the server's spool folder a small file system of the test's
# own (in a mount namespace of its own), and documents sent to it, one
# after another and several at once, that do not fit. Each such job ends
# aborted, saying the spool is full, and the server goes on answering.
#
#   full_spool_test.sh PRINTER-APP
set -u
if [ "${1:-}" != --inside ]; then
  app=$(realpath "$1")
  if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2> /dev/null; then
    exec unshare --mount --propagation private bash "$0" --inside "$app"
  fi
  if [ "$(id -u)" != 0 ] && unshare --user --map-root-user --mount true 2> /dev/null; then
    exec unshare --user --map-root-user --mount bash "$0" --inside "$app"
  fi
  echo "skipped: no mount namespace of the test's own here (needs root, or user namespaces, outside a chroot)"
  exit 77
fi
app=$2
command -v ipptool > /dev/null || { echo "skipped: needs ipptool"; exit 77; }
# PAPPL's sub-commands do not free what they parse: no leak check in a
# sanitized build.
export ASAN_OPTIONS=detect_leaks=0
root=$(mktemp -d "${TMPDIR:-/tmp}/pclraster-full-spool-XXXXXX")
trap 'kill -9 "$server" 2> /dev/null; wait "$server" 2> /dev/null; umount "$root/spool" 2> /dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/spool" "$root/out"
mount -t tmpfs -o size=3m tmpfs "$root/spool" || { echo "FAIL: no tmpfs"; exit 1; }
port=$((20000 + RANDOM % 40000))
"$app" --control-socket="$root/control.sock" server -o server-port="$port" \
  -o listen-hostname=localhost -o spool-directory="$root/spool" -o output-directory="$root/out" \
  -o state-file="$root/state" -o log-file="$root/log" -o log-level=info -o server-options=no-tls \
  > "$root/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do [ -S "$root/control.sock" ] && break; sleep 0.1; done
"$app" --control-socket="$root/control.sock" add -d full -m pcl5c -v "file://$root/out/" ||
  { cat "$root/server.out" "$root/log"; echo "FAIL: no printer"; exit 1; }
"$app" --control-socket="$root/control.sock" pause -d full
head -c $((2 * 1024 * 1024)) /dev/urandom > "$root/big.pcl"
printf '\033E' | cat - "$root/big.pcl" > "$root/job.pcl"
cat > "$root/print.test" <<'TEST'
{
  NAME "Print-Job"
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $user
  ATTR mimeMediaType document-format application/vnd.hp-PCL
  FILE $filename
}
TEST
for _ in 1 2 3; do ipptool -T 30 -tv -f "$root/job.pcl" "ipp://localhost:$port/ipp/print/full" "$root/print.test" >> "$root/answers" 2>&1; done
for _ in 1 2 3 4 5 6; do
  ipptool -T 30 -f "$root/job.pcl" "ipp://localhost:$port/ipp/print/full" "$root/print.test" > /dev/null 2>&1 &
done
for job in $(jobs -p); do [ "$job" = "$server" ] || wait "$job" || true; done
timeout 20 "$app" --control-socket="$root/control.sock" printers > /dev/null ||
  { tail -20 "$root/log"; echo "FAIL: the server does not answer"; exit 1; }
cat > "$root/jobs.test" <<'TEST'
{
  NAME "Get-Jobs"
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $user
  ATTR keyword which-jobs completed
  ATTR keyword requested-attributes job-id,job-state,job-state-message
  STATUS successful-ok
  DISPLAY job-state-message
}
TEST
listing=$(timeout 20 ipptool -T 30 -tv "ipp://localhost:$port/ipp/print/full" "$root/jobs.test")
echo "$listing" | grep -q "job-state-message.*the spool folder $root/spool is full" ||
  { echo "$listing"; tail -20 "$root/log"; echo "FAIL: no job says the spool is full"; exit 1; }
if echo "$listing" | grep "job-state-message" | grep -q "Job aborted\.\|Success"; then
  echo "$listing"; echo "FAIL: an aborted job does not say why"; exit 1
fi
kill -0 "$server" || { echo "FAIL: the server ended"; exit 1; }
# The clients were told so too, not "Unable to write print file: Success".
grep -q "status-message.*the spool folder $root/spool is full" "$root/answers" ||
  { cat "$root/answers"; echo "FAIL: no client was told the spool is full"; exit 1; }
echo "ok: documents that do not fit the spool are aborted, saying so, and the server answers"
