#!/usr/bin/env bash
# Download throughput, CPU time and peak memory of the engine against aria2c and curl on the same
# build served by nginx from loopback, with SHA-256 and page-cache copy figures beside them; then
# the engine's verify-only pass over the same tree against sha256sum and openssl, run by xargs
# with as many at once as the engine's hash pool has threads. The engine runs with the launcher's
# own pool sizes. Not part of the test run. Usage: host/download/bench/download_bench.sh [build]
# TW_BENCH_BESIDE=<another tw_download_bench> runs that engine too, right after this one, with
# its ratio to this one: an old build beside a new one in the same run.
set -euo pipefail
cd "$(dirname "$0")/../../.."
BUILD=${1:-build}
BENCH="$BUILD/host/download/tw_download_bench"
PORT=${TW_BENCH_PORT:-47890}  # and the port above it
WORK=${TW_BENCH_DIR:-/tmp/tw-download-bench}

need=()
command -v nginx >/dev/null || need+=(nginx)
command -v aria2c >/dev/null || need+=(aria2)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
cmake --build "$BUILD" --target tw_download_bench >/dev/null

mkdir -p "$WORK/www/games/cf1/builds/b1"
if [ ! -f "$WORK/list.json" ]; then
  echo "writing the build (about 2.6 GiB)..."
  "$BENCH" make "$WORK/www/games/cf1/builds/b1/files" "$WORK/list.json"
fi
cat > "$WORK/nginx.conf" <<CONF
worker_processes 4;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on; tcp_nopush on; keepalive_requests 100000;
  # The files themselves, and in front of them what stands in for the games server: it answers
  # ranges whatever If-Range says (the games server's entity tag is the file's SHA-256, which
  # nginx cannot know). Every client goes through the front.
  server { listen 127.0.0.1:$((PORT + 1)); root $WORK/www; }
  upstream files { server 127.0.0.1:$((PORT + 1)); keepalive 16; }
  server {
    listen 127.0.0.1:$PORT;
    location / {
      proxy_pass http://files; proxy_http_version 1.1; proxy_buffering off;
      proxy_set_header Connection ""; proxy_set_header If-Range "";
      # Unbuffered, the proxy passes on at most one buffer per read; at the default 8 KiB every
      # client was held to how fast nginx could forward it in such steps.
      proxy_buffer_size 256k; proxy_buffers 4 256k; proxy_busy_buffers_size 256k;
    }
  }
}
CONF
nginx -c "$WORK/nginx.conf"
trap 'kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true' EXIT
BASE="http://127.0.0.1:$PORT"
FILES="$WORK/www/games/cf1/builds/b1/files"
TOTAL=$(du -sb "$FILES" | cut -f1)
python3 - "$WORK/list.json" "$BASE" "$WORK" <<'PY'
import json, sys, urllib.parse
files = json.load(open(sys.argv[1])); base = sys.argv[2]; work = sys.argv[3]
with open(work + "/aria2.txt", "w") as a, open(work + "/curl.txt", "w") as c:
    for f in files:
        p = f[0] if isinstance(f, list) else f["path"]
        url = base + "/games/cf1/builds/b1/files/" + "/".join(urllib.parse.quote(x) for x in p.split("/"))
        a.write(f"{url}\n  out={p}\n")
        c.write(f'url = "{url}"\noutput = "{p}"\n')
PY
cat "$FILES"/big/* "$FILES"/data/*/* > /dev/null  # warm the page cache

# Runs one command under /usr/bin/time into a fresh folder; prints MB/s, CPU s, CPU s per GiB,
# MiB RSS, and keeps the MB/s under the given key for the ratios.
declare -A RATE
measure() {
  local key=$1 name=$2; shift 2
  rm -rf "$WORK/out"; mkdir -p "$WORK/out"; sync
  /usr/bin/time -o "$WORK/time.txt" -f "%e %U %S %M" "$@" >/dev/null 2>"$WORK/err.log" || { cat "$WORK/err.log"; return 1; }
  local t; t=$(tail -1 "$WORK/time.txt")
  read -r wall user sys rss <<<"$t"
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v b="$TOTAL" -v lim="${LIMIT:-0}" 'BEGIN {
    mbs = b / w / 1e6; cpu = u + s;
    printf "%-34s %8.0f MB/s  cpu %6.2f s  %5.2f cpu s/GiB  rss %6.1f MiB", n, mbs, cpu, cpu / (b / 1073741824), r / 1024;
    if (lim > 0) printf "  %4.0f%% of copy", 100 * mbs / lim;
    printf "\n" }'
  echo "$t" > "$WORK/last.txt"
  RATE[$key]=$(awk -v b="$TOTAL" -v w="$wall" 'BEGIN { print b / w / 1e6 }')
}
ratio() { awk -v a="${RATE[$1]}" -v b="${RATE[$2]}" 'BEGIN { printf "%.2fx", a / b }'; }
echo "build: $(find "$FILES" -type f | wc -l) files, $((TOTAL / 1024 / 1024)) MiB, nginx on loopback, warm cache"
THREADS=$("$BENCH" threads)
SHANI=$(grep -q sha_ni /proc/cpuinfo && echo yes || echo no)
[ -n "${OPENSSL_ia32cap:-}" ] && SHANI="$SHANI, OPENSSL_ia32cap=$OPENSSL_ia32cap"
echo "cpu: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores, SHA-NI: $SHANI; engine hash pool: $THREADS threads; load $(cut -d' ' -f1-3 /proc/loadavg)"
measure copy "page-cache copy (cp -r)" cp -r "$FILES/." "$WORK/out/"
LIMIT=${RATE[copy]}
measure engine "engine (hashes every byte)" "$BENCH" fetch "$BASE" "$WORK/out" "$WORK/list.json"
BESIDE=${TW_BENCH_BESIDE:-}
[ -n "$BESIDE" ] && measure beside "engine beside ($(basename "$(dirname "$BESIDE")"))" "$BESIDE" fetch "$BASE" "$WORK/out" "$WORK/list.json"
measure curl "curl --parallel-max 4" curl -s --parallel --parallel-max 4 --create-dirs --output-dir "$WORK/out" -K "$WORK/curl.txt"
measure aria2 "aria2c -j4 -x4" aria2c -q -j4 -x4 --file-allocation=none --allow-overwrite=true -d "$WORK/out" -i "$WORK/aria2.txt"
echo "download: engine / curl $(ratio engine curl), engine / aria2c $(ratio engine aria2)"
[ -n "$BESIDE" ] && echo "download: engine / engine beside $(ratio engine beside), engine beside / curl $(ratio beside curl)"
LIMIT=0
# Verify-only over the build as it stands, nothing fetched; the others see the same files in the
# same order, THREADS at a time, 16 files per command.
( cd "$FILES" && find . -type f -print0 | sort -z > "$WORK/tree.txt" )
measure verify "engine verify-only" "$BENCH" verify "$FILES" "$WORK/list.json"
measure sha256sum "sha256sum, xargs -P $THREADS" sh -c "cd '$FILES' && xargs -0 -P $THREADS -n 16 sha256sum < '$WORK/tree.txt'"
measure openssl "openssl dgst -sha256, xargs -P $THREADS" sh -c "cd '$FILES' && xargs -0 -P $THREADS -n 16 openssl dgst -sha256 < '$WORK/tree.txt'"
echo "verify-only: engine / sha256sum $(ratio verify sha256sum), engine / openssl $(ratio verify openssl)"
ONE_CORE=$("$BENCH" hash "$FILES/big/a.pak")
echo "sha256, one core: engine $ONE_CORE MB/s, openssl speed $(openssl speed -evp sha256 -bytes 1048576 -seconds 2 2>/dev/null | awk '/^sha256/ { printf "%.1f", $2 / 1000 }') MB/s"
# A file's digest is one pass in order: no run that checks the largest file ends sooner than this.
awk -v size="$(stat -c %s "$FILES/big/a.pak")" -v rate="$ONE_CORE" -v curl="${RATE[curl]}" -v total="$TOTAL" 'BEGIN {
  s = size / rate / 1e6; printf "the largest file (big/a.pak) hashed in one pass on one core: %.2f s, %.2f of curl'"'"'s whole download\n", s, s / (total / curl / 1e6) }'

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$WORK/out"
