#!/bin/sh
# Shows, under valgrind, what a bridge answer sent as a script value does once the web view
# library has let go of the script context the message came in, beside an answer sent as a
# message text (what the launcher does). Prints the invalid reads valgrind finds in the script
# engine for each; exits 1 when the message text shows any. Takes about two minutes; not part of
# the test run. Usage: run_check.sh [build folder] (default build)
set -u
build=${1:-build}
program="$build/testing/shell/tw_reply_context_check"
[ -x "$program" ] || { echo "reply-context: build $program first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "reply-context: valgrind is missing (apt-get install valgrind)" >&2; exit 2; }
work=$(mktemp -d /tmp/tw-reply-context-XXXXXX)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ] && [ $tries -lt 100 ]; do tries=$((tries + 1)); sleep 0.1; done

# Malloc=1 sends the engine's own allocations through the C library's, which valgrind watches.
run() {  # run <value|text>
  env DISPLAY=":$(cat "$work/display")" HOME="$work/home" XDG_RUNTIME_DIR= NO_AT_BRIDGE=1 \
    WEBKIT_DISABLE_COMPOSITING_MODE=1 GSETTINGS_BACKEND=memory Malloc=1 \
    timeout 400 valgrind --trace-children=no --num-callers=40 --log-file="$work/$1.log" \
    "$program" "$1" >"$work/$1.out" 2>&1
  # An error report is a block of lines up to the next blank one; count those inside the engine.
  awk '/Invalid (read|write|free)/ { inblock = 1; engine = 0; next }
       inblock && /libjavascriptcoregtk/ { engine = 1 }
       inblock && /^==[0-9]+== $/ { if (engine) n++; inblock = 0 }
       END { print n + 0 }' "$work/$1.log" >"$work/$1.count"
  echo "reply-context: answered as a $1: $(cat "$work/$1.count") invalid accesses in the script engine ($(grep -c answered "$work/$1.out") answer)"
}
run value &
first=$!
run text
wait $first
[ "$(cat "$work/text.count")" -eq 0 ]
