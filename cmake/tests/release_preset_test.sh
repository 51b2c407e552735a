#!/bin/sh
# Configures the release preset into a temporary folder (configure only) and checks what that
# build would ship: production settings with no loopback address, the page built for the same
# profile from its own files only, -Werror, and no test, test hook or developer extra.
# Usage: release_preset_test.sh <cmake> <source folder>
set -u
cmake=$1
source=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/tw-release-preset-XXXXXX")
trap 'rm -rf "$out"' EXIT INT TERM
failures=0
fail() {
  echo "release preset: $*" >&2
  failures=$((failures + 1))
}

if ! (cd "$source" && "$cmake" --preset release -B "$out" >"$out.log" 2>&1); then
  cat "$out.log" >&2
  rm -f "$out.log"
  echo "release preset: configure failed" >&2
  exit 1
fi
rm -f "$out.log"

settings=$out/generated/webui/settings.generated.hpp
if [ ! -s "$settings" ]; then
  fail "no generated settings at $settings"
else
  grep -q 'SERVICES_PROFILE = "production"' "$settings" || fail "settings are not the production profile"
  grep -q 'ALLOW_PLAIN_HTTP = false' "$settings" || fail "plain http is allowed"
  key=$(grep -o '"UPDATE_PUBLIC_KEY": "[^"]*"' "$source/config/services.json" | cut -d'"' -f4)
  grep -qF "UPDATE_PUBLIC_KEY = \"$key\";" "$settings" || fail "the update key is not the production key"
  # Any loopback or unspecified address, by name or number, and any plain-http address.
  loopback=$(grep -inE '127\.[0-9]+\.[0-9]+\.[0-9]+|localhost|\[::1\]|::1|0\.0\.0\.0|http://' "$settings")
  [ -z "$loopback" ] || fail "loopback or plain-http addresses in the settings:
$loopback"
fi

[ ! -e "$out/update-key" ] || fail "the release build made a loopback update key"

ninja=$out/build.ninja
page=$(grep -E '^build [^:]*web-dist\.stamp' "$ninja")
[ -n "$page" ] || fail "no page build in build.ninja"
case $page in *node_modules*) fail "the page build depends on files under node_modules" ;; esac
page_command=$(grep -E 'npm run --silent build ' "$ninja")
case $page_command in
  *TW_SERVICES=production\ *) ;;
  *) fail "the page is not built for the production profile: $page_command" ;;
esac
# Every target has a phony line of its own name; test support is named for what it is.
tests=$(grep -oE '^build tw_[a-z0-9_]*(test|bench|probe|fake|child)[a-z0-9_]*:' "$ninja")
[ -z "$tests" ] || fail "test programs in the build:
$tests"

commands=$out/compile_commands.json
grep -q -- '-Werror' "$commands" || fail "warnings are not errors"
! grep -q -- '-DTW_TEST_HOOKS' "$commands" || fail "the program is compiled with its test hooks"
! grep -q -- '-DTW_DEVTOOLS' "$commands" || fail "the program is compiled with developer extras"

[ $failures -eq 0 ] || exit 1
echo "release preset: production settings, no loopback address, no test code"
