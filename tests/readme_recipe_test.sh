#!/usr/bin/env bash
# The README's own-server recipe, pasted into a shell as it is written: its
# commands taken from the README, run one after the other with the program
# on PATH, and the job they print decoded.
#
# The recipe's folders (/tmp/spool, /tmp/out, /tmp/state) and the control
# socket the sub-commands find are fixed, as a user's are, so the test runs
# it where they are its own: in a mount namespace whose /tmp and /run are
# empty file systems of the test's, and a PID namespace whose processes all
# end when the test does. The recipe's port is replaced by a free one. Making
# the namespaces needs root (or user namespaces); without, the test skips,
# saying so, and touches nothing.
#
#   readme_recipe_test.sh README PRINTER-APP PCLDECODE
set -u
# A port nothing listens on, below the kernel's range of ports for outgoing
# connections (which other tests' clients take at any moment).
free_port() {
  local low=32768 candidate
  read -r low _ < /proc/sys/net/ipv4/ip_local_port_range 2> /dev/null || true
  for _ in $(seq 50); do
    candidate=$((10000 + RANDOM % (low > 11000 ? low - 10000 : 1000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2> /dev/null && continue
    (exec 3<>"/dev/tcp/::1/$candidate") 2> /dev/null && continue
    echo "$candidate"
    return 0
  done
  return 1
}
if [ "${1:-}" != --inside ]; then
  readme=$(realpath "$1") app=$(realpath "$2") pcldecode=$(realpath "$3")
  port=$(free_port) || { echo "skipped: no free port found"; exit 77; }
  if [ "$(id -u)" = 0 ]; then
    if unshare --mount --pid --fork --propagation private true 2> /dev/null; then
      exec unshare --mount --pid --fork --propagation private bash "$0" --inside private "$port" "$readme" "$app" "$pcldecode"
    fi
    # In a chroot the root is no mount of its own: /tmp and /run, when they
    # are mounts, are made private inside.
    if mountpoint -q /tmp && mountpoint -q /run; then
      exec unshare --mount --pid --fork --propagation unchanged bash "$0" --inside unchanged "$port" "$readme" "$app" "$pcldecode"
    fi
    echo "skipped: no mount namespace of the test's own here (the root, /tmp and /run are no mounts)"
    exit 77
  fi
  if unshare --user --map-root-user --mount --pid --fork true 2> /dev/null; then
    exec unshare --user --map-root-user --mount --pid --fork bash "$0" --inside private "$port" "$readme" "$app" "$pcldecode"
  fi
  echo "skipped: needs root, or user namespaces, for a /tmp and /run of the test's own"
  exit 77
fi

# Inside the namespaces.
propagation=$2 port=$3 readme=$4 app=$5 pcldecode=$6
if [ "$propagation" = unchanged ]; then
  mount --make-rprivate /tmp && mount --make-rprivate /run || { echo "FAIL: /tmp and /run not made private"; exit 1; }
fi
# The programs first, where the new /tmp cannot hide them.
mount -t tmpfs -o mode=0755 tmpfs /run || { echo "FAIL: no /run of the test's own"; exit 1; }
bin=/run/recipe-test/bin
mkdir -p "$bin"
cp "$app" "$bin/pclraster-printer-app" && cp "$pcldecode" "$bin/pcldecode" && cp "$readme" /run/recipe-test/README.md ||
  { echo "FAIL: copying the programs"; exit 1; }
# And the libraries they find under /tmp (a PAPPL built into a folder there).
mkdir -p /run/recipe-test/lib
for library in $(ldd "$app" "$pcldecode" | awk '$3 ~ "^/tmp/" { print $3 }' | sort -u); do
  cp "$library" /run/recipe-test/lib/ || { echo "FAIL: copying $library"; exit 1; }
done
export LD_LIBRARY_PATH=/run/recipe-test/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
mount -t tmpfs -o mode=1777 tmpfs /tmp || { echo "FAIL: no /tmp of the test's own"; exit 1; }
root=$(mktemp -d)
export PATH="$bin:$PATH"
unset TMPDIR XDG_RUNTIME_DIR
# PAPPL's sub-commands do not free what they parse: no leak check in a
# sanitized build.
export ASAN_OPTIONS=detect_leaks=0
fail() { echo "FAIL: $*"; cat "$root/recipe.out" 2>/dev/null; exit 1; }
# The recipe: the indented block that starts the server on port 8631, on
# the test's port.
awk '/^    pclraster-printer-app server -o server-port=8631/ { on = 1 } on && /^    / { sub(/^    /, ""); print; next } on { exit }' \
  /run/recipe-test/README.md | sed "s/server-port=8631/server-port=$port/" > "$root/recipe.sh"
grep -q "submit -d test report.pdf" "$root/recipe.sh" || fail "no recipe found in the README"
/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=letter -sOutputFile="$root/report.pdf" \
  -c "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Report) show showpage" || fail "making the PDF"
cd "$root" || exit 1
# A port another process took since it was found free: the recipe again on
# another, its folders afresh.
for attempt in 1 2 3; do
  bash -e "$root/recipe.sh" > "$root/recipe.out" 2>&1 < /dev/null &
  recipe=$!
  for _ in $(seq 100); do
    job=$(ls /tmp/out/*-report.pdf.prn 2> /dev/null | head -1)
    [ -n "$job" ] && tail -c 9 "$job" | grep -q "12345X" && break
    grep -q "cannot listen on" "$root/recipe.out" && break
    sleep 0.2
  done
  grep -q "cannot listen on" "$root/recipe.out" || break
  wait "$recipe" 2> /dev/null
  [ "$attempt" = 3 ] && break
  taken=$port
  port=$(free_port) || fail "no free port found"
  sed -i "s/server-port=$taken/server-port=$port/" "$root/recipe.sh"
  rm -rf /tmp/spool /tmp/out /tmp/state
  job=
done
[ -n "${job:-}" ] || fail "the recipe printed nothing in /tmp/out"
pcldecode -l "$job" | grep -q "page size" || fail "the job does not decode"
grep -q "DNS-SD\|Driver does not provide" "$root/recipe.out" && fail "the recipe's terminal shows PAPPL's noise"
wait "$recipe" 2> /dev/null
pclraster-printer-app shutdown > /dev/null 2>&1
echo "ok: the README's recipe printed $(wc -c < "$job") bytes"
# The server, and anything else the recipe started, end with this shell:
# the first process of the PID namespace.
