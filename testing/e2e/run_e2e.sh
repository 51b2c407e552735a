#!/bin/sh
# Runs the launcher's end-to-end checks: in a network namespace of its own (so the stand-ins take
# the loopback profile's fixed ports beside any other run), a private X server with a window
# manager, a session bus with an unlocked keyring, a home of its own, the stand-in services over
# a copy of the demo builds' index, and a stand-in browser that follows the sign-in redirect.
# Usage: run_e2e.sh <driver binary> <stand-ins program> <demo builds> <screenshot folder> <mode>
#   mode "main": the main path; "kill": a first install killed with SIGKILL, then finished.
set -u
if [ "${TW_E2E_IN_NAMESPACE:-}" != 1 ]; then
  export TW_E2E_IN_NAMESPACE=1
  exec unshare --net "$0" "$@"
fi
binary=$(realpath "$1")
standins=$(realpath "$2")
demo=$(realpath "$3")
out=$4
mode=$5
ip link set lo up
work=$(mktemp -d /tmp/tw-e2e-XXXXXX)
pids=

cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

fail() {
  echo "e2e: $*" >&2
  exit 1
}

wait_for() { # <tries of 0.1 s> <command...>
  tries=$1
  shift
  while ! "$@" 2>/dev/null; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
mkdir -p "$work/home" "$work/data/applications" "$work/config" "$work/cache" "$out"
rm -f "$out"/*.png
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids="$pids $!"

# The builds the stand-ins serve: the demo builds themselves, under an index of the test's own,
# so a test can point a channel at another build without touching the shared folder.
mkdir -p "$work/builds"
for game in "$demo"/*/; do
  name=$(basename "$game")
  mkdir -p "$work/builds/$name"
  for build in "$game"*/; do ln -s "$build" "$work/builds/$name/$(basename "$build")"; done
done
cp "$demo/index.json" "$work/builds/index.json"
export TW_E2E_BUILDS="$work/builds"

node "$standins" --sign-in-as=u-self --builds="$work/builds" >"$work/standins.log" 2>&1 &
pids="$pids $!"
wait_for 300 grep -q '"games"' "$work/standins.log" || { cat "$work/standins.log" >&2; fail "the stand-ins did not start"; }

# The system browser: it follows the sign-in page's redirect back to the launcher.
cat >"$work/browser" <<'SCRIPT'
#!/bin/sh
curl -s -L -o /dev/null --max-time 30 "$1" &
SCRIPT
chmod +x "$work/browser"
cat >"$work/data/applications/tw-test-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test browser
Exec=$work/browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/http=tw-test-browser.desktop\nx-scheme-handler/https=tw-test-browser.desktop\n' >"$work/config/mimeapps.list"

# What the demo games write when started.
export TW_FAKE_GAME_REPORT="$work/game-start.json" TW_E2E_WORK="$work" TW_E2E_OUT="$out"

launcher() { # <mode> [timeout]: the driver in a session bus of its own; its exit code
  env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
    GSETTINGS_BACKEND=memory GDK_BACKEND=x11 TW_E2E_MODE="$1" \
    dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec timeout -s KILL "$1" "$0"' \
    "$binary" "${2:-400}"
}

rc=0
case "$mode" in
main | repl)
  launcher "$mode" 100000 || rc=$?
  ;;
kill)
  # The first start installs until part of the game is on disk, and is then killed outright.
  launcher kill-first 300 >"$work/first.log" 2>&1 &
  first=$!
  pids="$pids $first"
  if wait_for 2400 grep -q 'e2e-kill: ready to be killed' "$work/first.log"; then
    program=$(sed -n 's/^e2e-kill: launcher pid \([0-9]*\)$/\1/p' "$work/first.log")
    [ -n "$program" ] && kill -KILL "$program"
    wait "$first" 2>/dev/null
    echo "e2e: killed the launcher (pid $program) during its first install"
  else
    rc=1
  fi
  cat "$work/first.log"
  [ $rc -eq 0 ] && { launcher kill-again 300 || rc=$?; }
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
if [ $rc -ne 0 ]; then
  echo "e2e: stand-ins log:" >&2
  tail -20 "$work/standins.log" >&2
fi
exit $rc
