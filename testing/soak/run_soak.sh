#!/bin/sh
# The soak: the launcher (the dev build's soak driver, testing/soak/soak_main.cpp, which is the
# launcher with a driver thread) through a player's day, in rounds, until the time is up, in the
# desktop scene of testing/shell/desktop_scene.sh against the stand-in services. One round is one
# start with a fresh home: sign-in, an install paused and resumed, a verify, a move onto a tmpfs and
# back (as root), a game start, the chat window and the friend pop-outs opened and closed,
# sign-out and sign-in, the uninstall and Exit, in four bursts with an idle gap of 10 to 60 s after
# each (seeded: the seed is printed, --seed repeats a run).
#
# Usage: testing/soak/run_soak.sh [build] [--minutes N] [--scene alternate|e2e|player] [--seed N]
#   build      the dev build folder (default build)
#   --minutes  how long rounds start for (default 30; none in its last minute); a round under
#              way when the time is up skips its bursts still to come
#   --scene    e2e: as the e2e checks set the session up (NO_AT_BRIDGE=1, settings in memory,
#              compositing off, the test tray and notification servers); player: as a player's
#              session has it (the accessibility bus up, dconf's settings, a runtime folder,
#              compositing as the launcher chooses, tint2 and dunst where installed);
#              alternate (the default): player, e2e, player, ... by round
#
# Every process of the launcher's tree is watched (every 0.2 s); a death with a core file, a web
# process the launcher's views report crashed, or a launcher gone before its day's end is a
# crash: the process, the signal and a backtrace (gdb on the core: frames by name where there is
# one, and by library and offset from its load address) are printed, and a round with a crash
# ends at once.
# A failed step is not a crash: its check's FAIL line is printed under its round's line, the round
# ends there, and the count of such rounds is printed before the last line. Each step's line goes
# to the log (build/soak/<stamp>/soak.log, beside the crashes' cores); the terminal gets one line
# per round and then "soak: <rounds> rounds, <minutes> min, <crashes> crashes". Exits 1 when a
# crash happened or a step failed. Not part of the test run.
# The whole script is one group, read before it runs: an edit of the file during a run (which is
# long) cannot change what the run does next.
{
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=build
minutes=30
scene_pick=alternate
seed=
while [ $# -gt 0 ]; do
  case "$1" in
  --minutes) minutes=$2; shift ;;
  --scene) scene_pick=$2; shift ;;
  --seed) seed=$2; shift ;;
  -h | --help) sed -n '2,/^# crash happened/p' "$0"; exit 0 ;;
  -*) echo "run_soak: unknown option $1" >&2; exit 2 ;;
  *) build=$1 ;;
  esac
  shift
done
case "$scene_pick" in alternate | e2e | player) ;; *) echo "run_soak: unknown scene $scene_pick" >&2; exit 2 ;; esac

# What the soak needs beyond scripts/setup, installed before the scene's network namespace.
if [ "${TW_SCENE_IN_NAMESPACE:-}" != 1 ]; then
  missing=
  for p in gdb at-spi2-core dconf-gsettings-backend dconf-service tint2 dunst; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
  done
  if [ -n "$missing" ] && [ "$(id -u)" = 0 ]; then
    echo "soak: installing$missing"
    apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 ||
      { apt-get update >/dev/null 2>&1 && apt-get install -y --no-install-recommends $missing >/dev/null 2>&1; } ||
      echo "soak: could not install$missing; going on without"
  elif [ -n "$missing" ]; then
    echo "soak: missing$missing (installing them needs root); going on without"
  fi
  build=$(cd "$build" && pwd) || exit 2
  stamp=$(date +%Y%m%d-%H%M%S)
  export TW_SOAK_BUILD="$build" TW_SOAK_KEEP="$build/soak/$stamp"
  set -- --minutes "$minutes" --scene "$scene_pick" ${seed:+--seed "$seed"}
fi
build=$TW_SOAK_BUILD
keep=$TW_SOAK_KEEP
binary=$build/testing/soak/tw_soak
standins=$build/standins/standins.mjs
[ -x "$binary" ] || { echo "run_soak: no $binary (cmake --build --preset dev first)" >&2; exit 2; }
mkdir -p "$keep"
log=$keep/soak.log

scene=soak
scene_screen=1600x1000x24
. "$here/../shell/desktop_scene.sh"

disk=
session=
soak_cleanup() {
  # A round cut short by a signal: its launcher and session go first, then the mount.
  if [ -n "$session" ]; then
    for p in $(tree_of "$session"); do kill "$p" 2>/dev/null; done
    sleep 1
  fi
  [ -n "$disk" ] && { umount "$disk" 2>/dev/null || umount -l "$disk" 2>/dev/null; }
  scene_cleanup
}
trap soak_cleanup EXIT INT TERM

say() { echo "$*" | tee -a "$log"; }

scene_standins --sign-in-as=u-self --builds="$build/demo/builds"
# A tmpfs for the move onto another file system; only root may mount one.
if mkdir -p "$work/disk" && mount -t tmpfs -o size=320m tw-soak "$work/disk" 2>"$work/mount.log"; then
  disk=$work/disk
else
  say "soak: no tmpfs, so no move ($(cat "$work/mount.log"))"
fi

ulimit -c unlimited
core_pattern=$(cat /proc/sys/kernel/core_pattern)
case "$core_pattern" in
/* | "|"*) say "soak: the kernel writes cores by \"$core_pattern\", outside the rounds' folders: a crash shows without a core" ;;
esac

seed=${seed:-$(($(date +%s) % 100000))}
started=$(date +%s)
deadline=$((started + minutes * 60))
say "soak: seed $seed, $minutes min, scene $scene_pick, log $log"

gaps_of_round() { # <round>: four gaps of 10 to 60 s, the same for the same seed and round
  awk -v s="$seed" -v r="$1" 'BEGIN { srand(s * 1000 + r); for (i = 0; i < 4; i++) printf "%s%d", (i ? " " : ""), 10 + int(rand() * 51) }'
}

scene_of_round() { # <round>
  case "$scene_pick" in
  alternate) [ $(($1 % 2)) -eq 1 ] && echo player || echo e2e ;;
  *) echo "$scene_pick" ;;
  esac
}

# The session of a round: its bus, keyring, tray host and notification server, then the launcher.
session_script='
kind=$1
shift
echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
helpers=
if [ "$kind" = player ]; then
  # A desktop session starts the accessibility bus at log-in; what it answers is in the log.
  echo "soak-session: accessibility bus $(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>&1)"
fi
if [ "$kind" = player ] && command -v tint2 >/dev/null && command -v dunst >/dev/null; then
  tint2 >"$TW_SOAK_ROUND/tint2.log" 2>&1 &
  helpers="$helpers $!"
  dunst >"$TW_SOAK_ROUND/dunst.log" 2>&1 &
  helpers="$helpers $!"
else
  "$TW_SOAK_TRAY" </dev/null >"$TW_SOAK_ROUND/tray.log" 2>&1 &
  helpers="$helpers $!"
  "$TW_SOAK_NOTIFICATIONS" >"$TW_SOAK_ROUND/notifications.log" 2>&1 &
  helpers="$helpers $!"
fi
echo "soak-session: $kind scene"
"$@"
rc=$?
kill $helpers 2>/dev/null
exit $rc'

round_session() { # <scene> <command...>
  kind=$1
  shift
  if [ "$kind" = e2e ]; then
    env -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
      GSETTINGS_BACKEND=memory GDK_BACKEND=x11 dbus-run-session -- sh -c "$session_script" sh e2e "$@"
  else
    env -u WAYLAND_DISPLAY -u WEBKIT_DISABLE_COMPOSITING_MODE -u NO_AT_BRIDGE -u GSETTINGS_BACKEND \
      XDG_RUNTIME_DIR="$TW_SOAK_ROUND/runtime" GDK_BACKEND=x11 \
      dbus-run-session -- sh -c "$session_script" sh player "$@"
  fi
}

tree_of() { # <pid>: it and every process below it
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END {
      if (!(root in parent)) exit
      seen[root] = 1
      for (more = 1; more;) {
        more = 0
        for (p in parent) if (!(p in seen) && (parent[p] in seen)) { seen[p] = 1; more = 1 }
      }
      for (p in seen) print p
    }'
}

crashes=0
failed_rounds=0
rounds=0

# A crash's report: the process, the signal and a backtrace, from its core when there is one.
report_crash() { # <round dir> <pid> <name> <exe> <core or ""> <what was seen>
  crashes=$((crashes + 1))
  say "soak: CRASH $crashes in round $rounds: $3 (pid $2, $4): $6"
  if [ -n "$5" ] && command -v gdb >/dev/null; then
    gdb -q -batch -nx -ex 'set debuginfod enabled off' -x "$here/backtrace.py" "$4" "$5" 2>&1 |
      sed -n 's/^\(Core was generated by\|Program terminated with\)/&/p; s/^bt: //p' |
      sed 's/^/soak:   /' | tee -a "$log"
    say "soak:   core kept as $5"
  elif [ -n "$5" ]; then
    say "soak:   no gdb for a backtrace; core kept as $5"
  fi
}

# The kernel writes a core as "core" (or "core.<pid>") in the process's folder: the launcher's,
# which its web and network processes share.
core_of() { # <round dir> <pid>
  for c in "$1/cores/core.$2" "$1/cores/core"; do
    [ -e "$c" ] && { echo "$c"; return; }
  done
}

run_round() {
  rounds=$((rounds + 1))
  kind=$(scene_of_round $rounds)
  gaps=$(gaps_of_round $rounds)
  dir=$work/round-$rounds
  mkdir -p "$dir/home" "$dir/data/applications" "$dir/config" "$dir/cache" "$dir/cores" "$dir/runtime"
  chmod 700 "$dir/runtime"
  cp "$work/data/applications/tw-test-browser.desktop" "$dir/data/applications/"
  cp "$work/config/mimeapps.list" "$dir/config/"
  rlog=$dir/launcher.log
  : >"$rlog"
  round_start=$(date +%s)
  # A day that hangs is ended this long after the soak's time is up.
  limit=$((deadline - round_start + 900))
  echo "== round $rounds: $kind scene, gaps $gaps s" >>"$log"
  (
    cd "$dir/cores" || exit 1
    export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" \
      XDG_CACHE_HOME="$dir/cache" TW_SOAK_ROUND="$dir" TW_SOAK_GAPS="$gaps" \
      TW_SOAK_DEADLINE="$deadline" TW_SOAK_DISK="$disk" TW_SOAK_OUT="$keep/round-$rounds" \
      TW_FAKE_GAME_REPORT="$dir/game-start.json" \
      TW_SOAK_TRAY="$build/testing/tw_fake_status_notifier_watcher" \
      TW_SOAK_NOTIFICATIONS="$build/testing/tw_fake_notification_server"
    round_session "$kind" timeout -s KILL "$limit" "$binary"
  ) >"$rlog" 2>&1 &
  session=$!
  # The round's lines reach the log as they come.
  tail -n +1 -f "$rlog" >>"$log" 2>/dev/null &
  follow=$!
  launcher=
  alive=
  seen_crash=0
  : >"$dir/procs"
  while kill -0 "$session" 2>/dev/null; do
    [ -n "$launcher" ] || launcher=$(sed -n 's/^soak-day: launcher pid \([0-9]*\)$/\1/p' "$rlog")
    if [ -n "$launcher" ]; then
      now=$(tree_of "$launcher" | tr '\n' ' ')
      for p in $now; do
        case " $alive " in *" $p "*) continue ;; esac
        echo "$p $(cat /proc/"$p"/comm 2>/dev/null) $(readlink /proc/"$p"/exe 2>/dev/null)" >>"$dir/procs"
        alive="$alive $p"
      done
      still=
      for p in $alive; do
        case " $now " in *" $p "*) still="$still $p"; continue ;; esac
        # Gone: reaped, so any core of it is written whole.
        set -- $(grep "^$p " "$dir/procs")
        exe=${3:-?}
        name=${exe##*/}
        echo "soak: $(date +%T) $name (pid $p) ended" >>"$log"
        core=$(core_of "$dir" "$p")
        if [ -n "$core" ]; then
          kept=$keep/core.round-$rounds.$name.$p
          mv "$core" "$kept"
          report_crash "$dir" "$p" "$name" "$exe" "$kept" "ended with a core"
          seen_crash=1
        elif grep -q '^soak-day: the web process of .* crashed' "$rlog" &&
          [ "$name" = WebKitWebProcess ] && [ $seen_crash -eq 0 ]; then
          report_crash "$dir" "$p" "$name" "$exe" "" "the launcher's view saw its web process crash; no core"
          seen_crash=1
        elif [ $seen_crash -eq 0 ] && case "$name" in WebKit*) true ;; *) false ;; esac &&
          case " $now " in *" $launcher "*) true ;; *) false ;; esac &&
          ! grep -q '^soak-day: step exit' "$rlog"; then
          # The web engine's processes live as long as the launcher: one gone before is a death.
          report_crash "$dir" "$p" "$name" "$exe" "" "ended while the launcher ran, before its exit; no core"
          seen_crash=1
        fi
      done
      alive=$still
      if [ $seen_crash -eq 1 ] && [ -n "$alive" ]; then
        # The round ends at once: what the day does after a crash says nothing more.
        kill -TERM $launcher 2>/dev/null
      fi
    fi
    sleep 0.2
  done
  wait "$session"
  rc=$?
  core=$(core_of "$dir" "${launcher:-none}")
  if [ -n "$core" ]; then
    kept=$keep/core.round-$rounds.launcher
    mv "$core" "$kept"
    report_crash "$dir" "${launcher:-?}" tw_soak "$binary" "$kept" "ended with a core (status $rc)"
    seen_crash=1
  elif [ $seen_crash -eq 0 ] && ! grep -q '^soak-day: end:' "$rlog"; then
    if [ $rc -eq 137 ] && [ $(($(date +%s) - round_start)) -ge "$limit" ]; then
      echo "soak-day: FAIL the day hung: killed after $limit s" >>"$rlog"
    else
      report_crash "$dir" "${launcher:-?}" tw_soak "$binary" "" "ended before its day's end, status $rc, no core"
      seen_crash=1
    fi
  fi
  sleep 0.5
  kill $follow 2>/dev/null
  took=$(awk -v s=$(($(date +%s) - round_start)) 'BEGIN { printf "%.1f", s / 60 }')
  end=$(sed -n 's/^soak-day: end: //p' "$rlog")
  fails=$(grep -c '^soak-day: FAIL' "$rlog")
  if [ $seen_crash -eq 1 ]; then
    verdict="CRASHED"
  elif [ "$fails" -gt 0 ] || echo "$end" | grep -q 'failed step' || [ $rc -ne 0 ]; then
    verdict="STEP FAILED (exit $rc): $end"
    failed_rounds=$((failed_rounds + 1))
  else
    verdict="ok: $end"
    grep -q "^soak-day: step the soak's time is up" "$rlog" && verdict="$verdict (the time was up)"
  fi
  say "soak: round $rounds, $kind scene, $took min, gaps $gaps s: $verdict"
  grep '^soak-day: FAIL' "$rlog" | sed 's/^/soak:   /' | tee -a "$log"
}

# A round started in the last minute would end before its first burst.
while [ "$(date +%s)" -lt $((deadline - 60)) ]; do
  run_round
done
[ $failed_rounds -eq 0 ] || say "soak: $failed_rounds rounds with a failed step (their FAIL lines above)"
took=$(awk -v s=$(($(date +%s) - started)) 'BEGIN { printf "%.1f", s / 60 }')
say "soak: $rounds rounds, $took min, $crashes crashes"
[ $crashes -eq 0 ] && [ $failed_rounds -eq 0 ]
exit
}
