#!/bin/sh
# Runs the self-update's smoke test in the desktop smoke tests' session (run_window_smoke.sh: its
# own network namespace, X server, window manager, keyring, stand-ins and browser). There this
# script runs the launcher from a copy in a temporary folder; a second copy, signed with the
# build's loopback update key as a newer version, is the package the stand-ins offer. The session
# outlives the first launcher, so the one the update starts signs in from the same keyring.
# Usage: run_update_smoke.sh <smoke binary> <stand-ins program> <update secret key> <screenshot folder>
set -u
if [ "${TW_UPDATE_SMOKE_SESSION:-}" != 1 ]; then
  export TW_UPDATE_SMOKE_SESSION=1 TW_UPDATE_SMOKE_BINARY="$1" TW_UPDATE_SMOKE_KEY="$3"
  exec "$(dirname "$0")/run_window_smoke.sh" "$0" "$2" "$4"
fi

version=99.0.0
work=$(mktemp -d /tmp/tw-update-smoke-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
fail() {
  echo "update-smoke: FAIL $1"
  rc=1
}
mkdir -p "$work/bin" "$work/pkg" "$work/state"
cp "$TW_UPDATE_SMOKE_BINARY" "$work/bin/tarnwick" || exit 1
cp "$TW_UPDATE_SMOKE_BINARY" "$work/pkg/tarnwick" || exit 1
minisign -S -s "$TW_UPDATE_SMOKE_KEY" -m "$work/pkg/tarnwick" -x "$work/pkg/tarnwick.minisig" \
  -t "version:$version" >/dev/null || exit 1
export TW_SMOKE_STATE="$work/state" TW_SMOKE_PACKAGE="$work/pkg/tarnwick" \
  TW_SMOKE_SIGNATURE="$work/pkg/tarnwick.minisig" TW_SMOKE_VERSION="$version"

# The launcher the update starts writes to the same log: its last line is its verdict.
log="$work/run.log"
(timeout 155 "$work/bin/tarnwick"; echo $? >"$work/first-run.rc") >"$log" 2>&1
tries=0
# A first launcher that did not end with 0 started no other.
until grep -q '^update-smoke (updated): [0-9]* failed' "$log" || [ "$(cat "$work/first-run.rc")" != 0 ] ||
  [ $tries -gt 1550 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
grep -v '^dbus-daemon' "$log"

rc=0
first=$(cat "$work/first-run.rc")
[ "$first" = 0 ] || fail "the first launcher ended with $first, not 0 as an install ends it"
grep -q '^update-smoke (updated): 0 failed' "$log" || fail "the updated launcher did not pass"
cmp -s "$work/bin/tarnwick" "$work/pkg/tarnwick" || fail "the program file is not the package"
leftover=$(find "$work/bin" -mindepth 1 ! -name tarnwick)
[ -z "$leftover" ] || fail "files left beside the program: $leftover"
marker=$(find "$XDG_DATA_HOME" "$HOME" -name start-hidden)
[ -z "$marker" ] || fail "the start-hidden marker was not taken: $marker"
[ $rc -ne 0 ] || echo "update-smoke: PASS the program was replaced and the new one came back where the user was"
exit $rc
