#!/usr/bin/env bash
# Start-up time and memory of the client against a bare Qt Widgets window,
# under Xvfb: the time from exec to the X server's map event of the program's
# first window (taken by a small X client listening on the root window), and the
# resident memory 5 s later (the welcome page). Runs interleave the two programs
# (RUNS of each, at least 7) and report medians with the spread. Targets, for a Release build: first
# window within 1.15x of the bare window's time, resident memory within 1.75x.
# Besides the two lines for people, each figure as a line for scripts/bench
# ("@figure|what|target|measured|result"). Exits with 1 when a figure misses
# its target.
#
#   bench/startup.sh [build-dir]     (default: build; needs velora and velora-devserver built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${RUNS:-7}"
work="$(mktemp -d)"
chmod 700 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

g++ -std=c++20 -O2 -fPIC "$root/bench/bare_window.cpp" -o "$work/bare_window" \
  $(pkg-config --cflags --libs Qt6Widgets)
gcc -O2 "$root/bench/map_watch.c" -o "$work/map_watch" $(pkg-config --cflags --libs xcb)

"$build/devserver/velora-devserver" --data "$work/server" --port 0 --content-port 0 >"$work/server.log" 2>&1 &
pids+=("$!")

for n in $(seq 140 180); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=("$!")
export DISPLAY=":$n"
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done

# One start: prints "<ms to first mapped window> <resident kB after 5 s>".
measure() {
  local home="$work/home-$RANDOM"
  mkdir -p "$home"/{config,data,cache,runtime}
  chmod -R 700 "$home"
  local ms pid out
  out=$(XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" "$work/map_watch" "$@" 2>/dev/null </dev/null) \
    || { echo "bench: $1 mapped no window" >&2; return 1; }
  read -r ms pid <<<"$out"
  sleep 5
  local rss
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  # The program is not this shell's child: wait until it is gone or a zombie.
  for _ in $(seq 100); do
    [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo Z)" = Z ] && break
    sleep 0.05
  done
  echo "$ms $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() { sort -n | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "–" hi}'; }

# Interleaved, so that warm caches favour neither.
: >"$work/bare.txt"; : >"$work/velora.txt"
for _ in $(seq 1 "$runs"); do
  measure "$work/bare_window" >>"$work/bare.txt"
  measure "$build/src/velora" >>"$work/velora.txt"
done

bare_ms=$(cut -d' ' -f1 "$work/bare.txt" | median); bare_kb=$(cut -d' ' -f2 "$work/bare.txt" | median)
app_ms=$(cut -d' ' -f1 "$work/velora.txt" | median); app_kb=$(cut -d' ' -f2 "$work/velora.txt" | median)
echo "runs: $runs of each, interleaved"
echo "first mapped window (ms): bare median $bare_ms, spread $(cut -d' ' -f1 "$work/bare.txt" | spread); velora median $app_ms, spread $(cut -d' ' -f1 "$work/velora.txt" | spread)"
echo "resident after 5 s (kB): bare median $bare_kb, spread $(cut -d' ' -f2 "$work/bare.txt" | spread); velora median $app_kb, spread $(cut -d' ' -f2 "$work/velora.txt" | spread)"
awk -v bm="$bare_ms" -v bk="$bare_kb" -v am="$app_ms" -v ak="$app_kb" 'BEGIN {
  tr = am / bm; mr = ak / bk
  printf "first mapped window: bare %.1f ms, velora %.1f ms (%.2fx, target <= 1.15x) %s\n", bm, am, tr, (tr <= 1.15 ? "ok" : "OVER")
  printf "resident after 5 s:  bare %d kB, velora %d kB (%.2fx, target <= 1.75x) %s\n", bk, ak, mr, (mr <= 1.75 ? "ok" : "OVER")
  printf "@figure|start-up: first window against a bare Qt window (%.1f ms / %.1f ms)|≤ 1.15×|%.2f×|%s\n", am, bm, tr, (tr <= 1.15 ? "pass" : "fail")
  printf "@figure|start-up: welcome-page memory against a bare Qt window (%d kB / %d kB)|≤ 1.75×|%.2f×|%s\n", ak, bk, mr, (mr <= 1.75 ? "pass" : "fail")
  exit (tr <= 1.15 && mr <= 1.75) ? 0 : 1
}'
