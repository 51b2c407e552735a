#!/bin/sh
# The launcher against the stand-in services, measured: the time from exec to the first paint of
# the signed-in window (7 starts, each signed in from the stored session), the install of the demo
# game's live build beside curl fetching the same files from the same stand-in in the same run,
# and the PSS of the whole process tree with the main and chat windows open. Prints figures; never
# part of the test run. Usage: testing/e2e/run_bench.sh [build folder, default build]; with
# TW_BENCH_STARTS=0 only the install and the memory are measured. The install runs with WebKit's
# compositing as the program chooses it (the scene turns it off for the tests).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
out=$(mktemp -d /tmp/tw-bench-shots-XXXXXX)
echo "bench: machine: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
  "SHA-NI: $(grep -q sha_ni /proc/cpuinfo && echo yes || echo no), load $(cut -d' ' -f1-3 /proc/loadavg)"
TW_E2E_ENGINE_BENCH="$build/host/download/tw_download_bench" "$here/run_e2e.sh" "$build/testing/e2e/tw_e2e" "$build/standins/standins.mjs" "$build/demo/builds" \
  "$out" bench | awk '
  /^bench: start / { starts[n++] = $3; next }
  { print }
  END {
    if (n == 0) exit (ENVIRON["TW_BENCH_STARTS"] == "0" ? 0 : 1)
    for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (starts[j] < starts[i]) { t = starts[i]; starts[i] = starts[j]; starts[j] = t }
    line = ""
    for (i = 0; i < n; i++) line = line " " starts[i]
    printf "bench: exec to the signed-in window painted: median %d ms over %d starts (sorted:%s)\n", starts[int(n / 2)], n, line
  }'
echo "bench: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$out"
