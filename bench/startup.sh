#!/usr/bin/env bash
# Start-up time and memory of the client against a bare Qt Widgets window,
# under Xvfb: the time from exec to the first mapped window, and the resident
# memory 5 s later (the welcome page). Targets, for a Release build: first
# window within 1.15x of the bare window's time, resident memory within 1.75x.
# Besides the two lines for people, each figure as a line for scripts/bench
# ("@figure|what|target|measured|result").
#
#   bench/startup.sh [build-dir]     (default: build; needs velora and velora-devserver built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${RUNS:-3}"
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
  local start end pid
  start=$(date +%s%N)
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" "$@" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "bench: $1 ended early" >&2; return 1; }
  done
  end=$(date +%s%N)
  sleep 5
  local rss
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Interleaved, so that warm caches favour neither.
: >"$work/bare.txt"; : >"$work/velora.txt"
for _ in $(seq 1 "$runs"); do
  measure "$work/bare_window" >>"$work/bare.txt"
  measure "$build/src/velora" >>"$work/velora.txt"
done

bare_ms=$(cut -d' ' -f1 "$work/bare.txt" | median); bare_kb=$(cut -d' ' -f2 "$work/bare.txt" | median)
app_ms=$(cut -d' ' -f1 "$work/velora.txt" | median); app_kb=$(cut -d' ' -f2 "$work/velora.txt" | median)
awk -v bm="$bare_ms" -v bk="$bare_kb" -v am="$app_ms" -v ak="$app_kb" 'BEGIN {
  tr = am / bm; mr = ak / bk
  printf "first mapped window: bare %d ms, velora %d ms (%.2fx, target <= 1.15x) %s\n", bm, am, tr, (tr <= 1.15 ? "ok" : "OVER")
  printf "resident after 5 s:  bare %d kB, velora %d kB (%.2fx, target <= 1.75x) %s\n", bk, ak, mr, (mr <= 1.75 ? "ok" : "OVER")
  printf "@figure|start-up: first window against a bare Qt window (%d ms / %d ms)|≤ 1.15×|%.2f×|%s\n", am, bm, tr, (tr <= 1.15 ? "pass" : "fail")
  printf "@figure|start-up: welcome-page memory against a bare Qt window (%d kB / %d kB)|≤ 1.75×|%.2f×|%s\n", ak, bk, mr, (mr <= 1.75 ? "pass" : "fail")
}'
