#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root, and checks that
# the programs, the launcher, the services and the desktop entry are there,
# and that every library the programs need belongs to a package the .deb
# depends on. Then it builds the same sources for a free loopback port,
# installs that build into a second scratch root and runs its launcher
# there, offscreen: with no site running, the launcher starts one that the
# window's own code searches, and stops it when the window closes; with a
# site already running, it leaves that one alone.
set -euo pipefail
build=$1
source=$2
build_type=${3:-RelWithDebInfo}
scratch=$(mktemp -d)
pids=()
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  # Whatever a failing launcher left running from the scratch root, too: it
  # would hold the test's output open.
  pkill -f "^$scratch/" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
deb=$(ls "$scratch"/out/*.deb)
root=$scratch/root
dpkg-deb -x "$deb" "$root"
depends=$(dpkg-deb -f "$deb" Depends)

# The package owning a library file; with merged /usr, dpkg may know it by
# its /lib name.
owner() {
  local real
  real=$(readlink -f "$1")
  dpkg -S "$real" 2>/dev/null || dpkg -S "${real#/usr}" 2>/dev/null || fail "no package owns $1"
}

for f in usr/bin/osmerin usr/bin/osmerin-docsite usr/bin/osmerin-launch \
         usr/share/osmerin/catalogue.tsv usr/share/applications/osmerin.desktop \
         usr/lib/systemd/system/osmerin-docsite.service \
         usr/lib/systemd/system/osmerin-replica@.service \
         usr/lib/systemd/user/osmerin-docsite.service \
         usr/share/doc/osmerin/README.md usr/share/doc/osmerin/copyright; do
  [ -e "$root/$f" ] || fail "missing /$f"
done
entry=$root/usr/share/applications/osmerin.desktop
desktop-file-validate "$entry"
grep -qx 'Exec=osmerin-launch' "$entry" || fail "the desktop entry does not start the launcher"
for manager in system user; do
  grep -q '^MemoryMax=' "$root/usr/lib/systemd/$manager/osmerin-docsite.service" ||
    fail "the $manager unit sets no MemoryMax"
done
# Each unit verified as its manager would load it, with its program taken
# from the scratch root.
if command -v systemd-analyze >/dev/null; then
  mkdir -m 700 "$scratch/runtime"
  for manager in system user; do
    mkdir "$scratch/$manager"
    sed "s|^ExecStart=/|ExecStart=$root/|" "$root/usr/lib/systemd/$manager/osmerin-docsite.service" \
      >"$scratch/$manager/osmerin-docsite.service"
    XDG_RUNTIME_DIR=$scratch/runtime systemd-analyze "--$manager" verify \
      "$scratch/$manager/osmerin-docsite.service" || fail "the $manager unit does not verify"
  done
  # A replica's unit, as one of its instances.
  sed "s|^ExecStart=/|ExecStart=$root/|" "$root/usr/lib/systemd/system/osmerin-replica@.service" \
    >"$scratch/system/osmerin-replica@8001.service"
  systemd-analyze --system verify "$scratch/system/osmerin-replica@8001.service" ||
    fail "the replica's unit does not verify"
  # A team's services are sandboxed: exposure at most 2.0 of 10.
  for unit in osmerin-docsite.service osmerin-replica@8001.service; do
    systemd-analyze security --offline=yes --threshold=20 "$scratch/system/$unit" \
      >/dev/null || fail "the unit $unit is exposed: $(systemd-analyze security --offline=yes \
        "$scratch/system/$unit" 2>&1 | tail -1)"
  done
fi

for program in bin/osmerin bin/osmerin-docsite libexec/osmerin/osmerin-read \
  libexec/osmerin/osmerin-read-full; do
  binary="$root/usr/$program"
  if ldd "$binary" | grep -q 'not found'; then
    ldd "$binary" >&2
    fail "$program needs a library that is not found"
  fi
  for library in $(objdump -p "$binary" | awk '/NEEDED/ { print $2 }'); do
    path=$(ldd "$binary" | awk -v l="$library" '$1 == l { print $3 }')
    package=$(owner "$path" | head -1 | cut -d: -f1)
    case "$package" in libgcc-s1) continue ;; esac  # essential, always there
    grep -qw -- "$package" <<<"$depends" || fail "$program needs $library from $package, not in Depends"
  done
done
grep -qw qt6-qpa-plugins <<<"$depends" || fail "Depends lacks Qt's platform plugins"
grep -qw poppler-data <<<"$depends" || fail "Depends lacks the character maps Chinese covers need"
echo "package test: $(basename "$deb") holds the programs, the launcher, the units and a valid desktop entry"

# A build for a port nobody uses, kept beside the main build so that the
# next run only recompiles what the port changes.
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Below the kernel's ephemeral range, so that no client's own port takes it
# while the build runs.
free_port() { echo $((20000 + RANDOM % 12000)); }
port=$(free_port)
while answers "$port"; do port=$(free_port); done
ported=$build/package-test-build
cmake -S "$source" -B "$ported" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
  -DSITE_HOST="127.0.0.1:$port" >/dev/null
cmake --build "$ported" --target osmerin osmerin-docsite osmerin-read osmerin-read-full launcher_probe >/dev/null
DESTDIR=$scratch/ported cmake --install "$ported" --prefix /usr >/dev/null
bin=$scratch/ported/usr/bin

# The launchers' locks live here, apart from the user's own.
export XDG_RUNTIME_DIR=$scratch/launcher-runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Waits up to 10 s for a condition to hold.
within10s() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}
closed() { ! answers "$port"; }
window_of() { pgrep -P "$1" -x osmerin || { [ "$(cat "/proc/$1/comm" 2>/dev/null)" = osmerin ] && echo "$1"; }; }

# No site yet: the launcher starts one, with the user's own folder of
# standards; the window's code finds that folder's standards there and not
# the bundled samples, and closing the window stops it.
mkdir -p "$scratch/data/osmerin/library"
: >"$scratch/data/osmerin/library/GB_T 1.99-2024 团队文件.pdf"
XDG_DATA_HOME=$scratch/data "$bin/osmerin-launch" &
launcher=$!
pids+=("$launcher")
within10s answers "$port" || fail "the launcher started no site on port $port"
listing=$("$ported/tests/launcher_probe") || fail "a search through the launched site listed nothing"
! grep -q "GB/T 1.1-2020" <<<"$listing" || fail "the launched site lists samples beside the user's files: $listing"
grep -q "GB/T 1.99-2024 团队文件" <<<"$listing" || fail "the launched site lacks the user's folder: $listing"
within10s window_of "$launcher" >/dev/null || fail "the launcher opened no window"
kill -TERM "$(window_of "$launcher")"
wait "$launcher" || true
within10s closed || fail "the site the launcher started outlived its window"

# A library link that leads nowhere: served as given, never covered by the
# samples; the window's search fails and says so.
mkdir -p "$scratch/broken/osmerin"
ln -s "$scratch/nowhere" "$scratch/broken/osmerin/library"
XDG_DATA_HOME=$scratch/broken "$bin/osmerin-launch" &
launcher=$!
pids+=("$launcher")
within10s window_of "$launcher" >/dev/null || fail "the launcher opened no window for a broken library link"
listing=$("$ported/tests/launcher_probe") && fail "a search of a missing library listed: $listing"
grep -q "检索失败" <<<"$listing" || fail "a search of a missing library did not say it failed: $listing"
kill -TERM "$(window_of "$launcher")"
wait "$launcher" || true
within10s closed || fail "the site for a broken library link outlived its window"

# Two windows, and each way they can end: closed in either order, a
# launcher killed outright (its window goes with it), two launchers started
# at once. There is one site; it serves the window left and stops with it.
sites() { pgrep -f "^$bin/osmerin-docsite" | wc -l; }
for order in "close first" "close second" "kill first" "kill second" "start at once"; do
  "$bin/osmerin-launch" &
  first=$!
  [ "$order" = "start at once" ] || within10s answers "$port" || fail "$order: no site started"
  "$bin/osmerin-launch" &
  second=$!
  pids+=("$first" "$second")
  within10s window_of "$first" >/dev/null && within10s window_of "$second" >/dev/null ||
    fail "$order: a launcher opened no window"
  [ "$(sites)" -eq 1 ] || fail "$order: $(sites) sites for two windows"
  case "$order" in
    *first) gone=$first stays=$second ;;
    *) gone=$second stays=$first ;;
  esac
  gone_window=$(window_of "$gone")
  case "$order" in
    kill*) kill -KILL "$gone" ;;
    *) kill -TERM "$gone_window" ;;
  esac
  wait "$gone" 2>/dev/null || true
  within10s eval '! kill -0 "$gone_window" 2>/dev/null' || fail "$order: the window outlived its launcher"
  sleep 0.5
  "$ported/tests/launcher_probe" >/dev/null || fail "$order: the window left cannot search"
  kill -TERM "$(window_of "$stays")"
  wait "$stays" || true
  within10s closed || fail "$order: the site outlived the last window"
done

# A site already running: the launcher only opens the window, and closing
# it leaves that site running.
"$bin/osmerin-docsite" --port "$port" --catalogue "$scratch/ported/usr/share/osmerin/catalogue.tsv" 2>/dev/null &
site=$!
pids+=("$site")
within10s answers "$port" || fail "the running site did not start"
"$bin/osmerin-launch" &
launcher=$!
pids+=("$launcher")
within10s window_of "$launcher" >/dev/null || fail "the launcher opened no window beside a running site"
kill -TERM "$(window_of "$launcher")"
wait "$launcher" || true
sleep 0.5
kill -0 "$site" 2>/dev/null && answers "$port" || fail "closing the window stopped a site it had not started"
kill "$site"
wait "$site" 2>/dev/null || true

# Another program on the site's port: the launcher says which, and the
# window asks it all the same.
python3 -m http.server --bind 127.0.0.1 "$port" >/dev/null 2>&1 &
other=$!
pids+=("$other")
within10s answers "$port" || fail "the other program did not listen"
"$bin/osmerin-launch" 2>"$scratch/held.err" &
launcher=$!
pids+=("$launcher")
within10s window_of "$launcher" >/dev/null || fail "the launcher opened no window beside another program"
grep -q "port $port is held by python3" "$scratch/held.err" ||
  fail "the launcher did not say that another program holds port $port: $(cat "$scratch/held.err")"
kill -TERM "$(window_of "$launcher")"
wait "$launcher" || true
kill "$other"
wait "$other" 2>/dev/null || true

# A runtime folder another account made first, or left open to all: not
# used, and a link in it named like a lock leads nowhere.
victim=$scratch/victim
echo "the user's own" >"$victim"
made_by=("open to all")
# Only root can make a folder another account's.
[ "$(id -u)" -ne 0 ] || made_by+=("another account's")
for made in "${made_by[@]}"; do
  tmp=$scratch/tmp-${made// /-}
  planted=$tmp/osmerin-$(id -u)
  mkdir -p "$planted"
  case "$made" in
    "open to all") chmod 777 "$planted" ;;
    *) chmod 700 "$planted"; chown nobody "$planted" ;;
  esac
  ln -s "$victim" "$planted/osmerin-site-$port.windows"
  status=0
  env -u XDG_RUNTIME_DIR TMPDIR="$tmp" timeout 20 "$bin/osmerin-launch" 2>"$scratch/runtime.err" ||
    status=$?
  [ "$status" -eq 1 ] || fail "$made runtime folder: the launcher ended with $status"
  grep -q "$planted is not a folder of this account's own" "$scratch/runtime.err" ||
    fail "$made runtime folder: not named: $(cat "$scratch/runtime.err")"
  [ "$(cat "$victim")" = "the user's own" ] || fail "$made runtime folder: the linked file was written"
done
echo "package test: the installed launcher starts, finds and stops the site on port $port, keeps it for every window, leaves a running one alone, names another program on its port, and uses no runtime folder it does not own"
