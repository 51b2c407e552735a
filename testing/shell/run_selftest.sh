#!/bin/sh
# Runs the launcher's self-test build on a private X server: a fresh Xvfb on a free display,
# HOME and the XDG folders in a temporary folder, no session bus. After the full self-test come
# the short runs around the launcher's end and restart (lifecycle_modes.hpp); "quit-during-move"
# runs only the quit in the middle of a move and the next start, "crash-report" only a SIGSEGV of
# the launcher and the next start that sends its report, "late-answer" only a bridge call
# answered after the web view library let go of its script context. Usage:
# run_selftest.sh <selftest binary> <fixture page folder> <screenshot folder>
#   [quit-during-move|crash-report|late-answer]
set -u
binary=$1
page=$2
out=$3
part=${4:-all}
work=$(mktemp -d /tmp/tw-shell-selftest-XXXXXX)
xvfb_pid=
mounted=

cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || umount -l "$mounted"; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# -displayfd picks a free display and writes its number once the server accepts clients.
# It now and then fails to compile its keymap when several start at once (ctest -j) and exits at
# once; a second try starts.
for attempt in 1 2 3; do
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  tries=0
  while [ ! -s "$work/display" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ $tries -lt 100 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  if [ -s "$work/display" ]; then break; fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  if [ "$attempt" -eq 3 ]; then echo "selftest: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; fi
  sleep 0.5
done

# The launcher's environment, then the given variables and command. "No session bus" must mean a
# bus that cannot be reached: with the variable unset, GLib would start one on the test's X
# display (and D-Bus activation a keyring) behind the test's back. Replaces the calling shell.
launch() {
  exec env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
    DISPLAY=":$(cat "$work/display")" HOME="$work/home" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GDK_BACKEND=x11 \
    TW_SELFTEST_PAGE_DIR="$page" TW_SELFTEST_OUT="$out" "$@"
}

failed=0
check() {  # check <ok: 0 or not> <what>
  if [ "$1" -eq 0 ]; then echo "selftest: PASS $2"; else echo "selftest: FAIL $2"; failed=1; fi
}
data="$work/data/uk.tarnwick.launcher"
instance="$data/instance"

# The launcher quits through app_exit while a move onto another file system copies, as a kill
# would end it; the next start alone must leave the game where it was recorded, whole, with
# nothing of the move left. The target's file system is a tmpfs, which only root may mount.
quit_during_move() {
  disk="$work/disk"
  mkdir -p "$disk"
  if ! mount -t tmpfs -o size=64m tw-selftest "$disk" 2>"$work/mount.log"; then
    echo "selftest: SKIP a quit during a move onto another file system (no tmpfs: $(cat "$work/mount.log"))"
    return
  fi
  mounted=$disk
  game="$work/home/Tarnwick Games/Brackenmoor"
  picked="$disk/Games"
  target="$picked/Brackenmoor"
  mkdir -p "$game/data" "$game/saves" "$game/mods" "$picked" "$data"
  # More than the copy's first block, so the copy is held part-way.
  head -c 3145733 /dev/urandom >"$game/Brackenmoor.exe"
  head -c 2097152 /dev/urandom >"$game/data/one.pak"
  head -c 7000 /dev/urandom >"$game/data/two.pak"
  printf 'slot one' >"$game/saves/slot1.sav"
  head -c 5000 /dev/urandom >"$game/mods/extra.pak"
  cp -a "$game" "$work/before"
  list=
  for f in Brackenmoor.exe data/one.pak data/two.pak; do
    entry=$(printf '{"path":"%s","size":%s,"sha256":"%s"}' "$f" "$(stat -c %s "$game/$f")" \
      "$(sha256sum "$game/$f" | cut -d' ' -f1)")
    list="${list:+$list,}$entry"
  done
  printf '[%s]' "$list" >"$work/files.json"
  printf '{"brackenmoor":"%s"}' "$game" >"$data/installs.json"

  (launch TW_SELFTEST_MODE=move-then-exit TW_SELFTEST_MOVE_TO="$target" \
    TW_SELFTEST_MOVE_FILES="$work/files.json" timeout 120 "$binary") >"$work/move.log" 2>&1
  rc=$?
  cat "$work/move.log"
  [ $rc -eq 0 ] && grep -q "the page calls app_exit" "$work/move.log"
  check $? "app_exit while a move copies ends the launcher with 0 (exit $rc)"
  hidden="$picked/.Brackenmoor.tarnwick-move"
  bytes() {  # bytes <folder>: of its files, a move's mark aside
    find "$1" -type f ! -name .tarnwick-move-mark -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }'
  }
  copied=$(bytes "$hidden")
  whole=$(bytes "$game")
  [ -e "$data/move-note-brackenmoor.json" ] && [ -e "$hidden/.tarnwick-move-mark" ] &&
    [ -e "$game/.tarnwick-move-mark" ] && [ "$copied" -lt "$whole" ]
  check $? "the quit leaves the move under way: note, old folder's mark, copy of $copied of $whole bytes"

  (launch TW_SELFTEST_MODE=settled-move TW_SELFTEST_MOVE_FROM="$game" timeout 120 "$binary")
  check $? "the next start settles the move and keeps the game recorded at its old folder"
  diff -r "$work/before" "$game"
  check $? "the old folder holds every file, the player's own too, and no mark"
  there=$(find "$picked" -mindepth 1 -maxdepth 1 -printf '%f ')
  [ ! -e "$target" ] && [ -z "$there" ]
  check $? "nothing is left at the target, nor a hidden copy ($there)"
  notes=$(find "$data" -mindepth 1 -maxdepth 1 -name 'move-note*' -printf '%f ')
  [ -z "$notes" ]
  check $? "no move note is left ($notes)"
}

# A SIGSEGV in the launcher's own process, after the script engine has put its handlers in
# front: the launcher dies by that signal and leaves one crash file, which the next start queues
# and its uploader sends.
crash_report() {
  reports="$data/reports"
  (ulimit -c 0; launch TW_SELFTEST_MODE=fault-in-host timeout 60 "$binary") >"$work/fault.log" 2>&1
  rc=$?
  cat "$work/fault.log"
  [ $rc -eq 139 ] && grep -q "the host faults" "$work/fault.log"
  check $? "the host's SIGSEGV ends the launcher by that signal (exit $rc)"
  left=$(ls -A "$reports" 2>/dev/null | tr '\n' ' ')
  crashes=$(find "$reports" -maxdepth 1 -name '*.crash' 2>/dev/null | wc -l)
  queued=$(find "$reports" -maxdepth 1 -name '*.json' ! -name caps.json 2>/dev/null | wc -l)
  [ "$crashes" -eq 1 ] && [ "$queued" -eq 0 ] &&
    grep -q '"summary":"crashed with signal SIGSEGV"' "$reports"/*.crash
  check $? "it leaves one crash file naming the signal ($left)"
  (launch TW_SELFTEST_MODE=crash-uploaded timeout 90 "$binary")
  check $? "the next start queues the report and its uploader sends it"
}

mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$out"
if [ "$part" = quit-during-move ]; then
  quit_during_move
  exit $failed
fi
if [ "$part" = crash-report ]; then
  crash_report
  exit $failed
fi
# A call answered after the web view library let go of the script context it came in, and the
# library's end of the context it made next: the launcher runs on and the page gets the answer.
if [ "$part" = late-answer ]; then
  (launch TW_SELFTEST_MODE=late-answer timeout 240 "$binary")
  rc=$?
  check $rc "a late answer leaves the launcher running (exit $rc)"
  exit $failed
fi

rm -f "$out"/*.png
(launch timeout 60 "$binary")
rc=$?
[ $rc -eq 0 ] || exit $rc

leftovers() { ls -A "$instance" 2>/dev/null | tr '\n' ' '; }

# app_exit right after a local-storage write: the key survives, and the instance files go.
token="kept-$(date +%s%N)"
(launch TW_SELFTEST_MODE=store-then-exit TW_SELFTEST_TOKEN="$token" timeout 30 "$binary")
check $? "app_exit ends the launcher with 0"
[ -z "$(leftovers)" ]
check $? "app_exit leaves no single-instance socket or lock ($(leftovers))"
(launch TW_SELFTEST_MODE=read-stored TW_SELFTEST_TOKEN="$token" timeout 30 "$binary")
check $? "the restart reads the key"

# SIGTERM ends through the same path.
ready="$work/ready"
(launch TW_SELFTEST_MODE=wait-for-term TW_SELFTEST_READY="$ready" "$binary") &
pid=$!
tries=0
while [ ! -e "$ready" ] && [ $tries -lt 300 ]; do tries=$((tries + 1)); sleep 0.1; done
[ -e "$instance/socket" ] && [ -e "$instance/lock" ]
check $? "the running launcher holds its socket and lock ($(leftovers))"
kill -TERM $pid
( sleep 30; kill -KILL $pid 2>/dev/null ) &
guard=$!
wait $pid
check $? "SIGTERM ends the launcher with 0"
kill $guard 2>/dev/null
[ -z "$(leftovers)" ]
check $? "SIGTERM leaves no single-instance socket or lock ($(leftovers))"
(launch TW_SELFTEST_MODE=first-instance timeout 30 "$binary") >"$work/first.log" 2>&1
first=$?
cat "$work/first.log"
[ $first -eq 0 ] && grep -q "PASS the start after the signal became the first instance" "$work/first.log"
check $? "the next start is the first instance"

# No data folder at all: HOME and XDG_DATA_HOME unset, and a user the user database does not know
# (only root can take such a user's id). A build in a private folder (a checkout made with
# mktemp -d) is out of that user's reach, so the check is skipped there.
nobody=4000123
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
  setpriv --reuid=$nobody --regid=$nobody --clear-groups test -x "$binary"; then
  mkdir -p "$work/nohome/config" "$work/nohome/cache"
  chown -R $nobody:$nobody "$work/nohome"
  chmod 755 "$work"
  (launch env -u HOME -u XDG_DATA_HOME XDG_CONFIG_HOME="$work/nohome/config" \
    XDG_CACHE_HOME="$work/nohome/cache" TW_SELFTEST_MODE=no-home TW_SELFTEST_OUT="$work/nohome" \
    setpriv --reuid=$nobody --regid=$nobody --clear-groups timeout 30 "$binary")
  check $? "a start without any data folder runs"
else
  echo "selftest: skipped the start without a data folder (needs root, setpriv and a build another user can reach)"
fi
exit $failed
