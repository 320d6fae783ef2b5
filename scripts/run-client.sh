#!/usr/bin/env bash
# Starts the client from the build directory with the stand-in service beside
# it (build/bin/quarn), or with the service named at configure time
# (QUARN_SERVICE_EXECUTABLE) beside a copy of it in build/run/.
# On a desktop it simply opens the window. Without a display it starts a
# private Xvfb and session bus, waits for the main window, saves a screenshot
# to build/screenshot.png and runs until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
client="$PWD/build/bin/quarn-client"
if [ ! -x "$client" ]; then
  echo "build/bin/quarn-client is missing: run 'make run' from the project's root." >&2
  exit 1
fi
service=$(sed -n 's/^QUARN_SERVICE_EXECUTABLE:[A-Z]*=//p' build/CMakeCache.txt)
if [ -n "$service" ]; then
  if [ ! -x "$service" ]; then
    echo "QUARN_SERVICE_EXECUTABLE names no executable: $service" >&2
    exit 1
  fi
  # The client runs the quarn beside its own executable.
  mkdir -p build/run
  cp -f "$client" build/run/quarn-client
  ln -sfn "$(realpath "$service")" build/run/quarn
  client="$PWD/build/run/quarn-client"
  echo "Running the client with the service $service"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$client"
fi

echo "No display: starting a private X server and session bus."
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
# Xvfb has no GPU: software compositing there paints nothing, so draw directly.
export DISPLAY=":$(cat "$display_file")" GDK_BACKEND=x11 NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
screenshot="$PWD/build/screenshot.png"

dbus-run-session -- bash -c '
  client=$1 screenshot=$2
  "$client" &
  pid=$!
  trap "kill -TERM $pid 2>/dev/null; wait $pid" INT TERM
  log="$HOME/quarn/logs/client.log"
  [ -n "${QUARN_WORKDIR:-}" ] && log="$QUARN_WORKDIR/logs/client.log"
  start=$( (wc -l < "$log") 2>/dev/null || echo 0)
  for _ in $(seq 1 300); do
    if tail -n +"$((start + 1))" "$log" 2>/dev/null | grep -q "main window opened"; then
      sleep 1
      import -window root "$screenshot" && echo "Screenshot of the window: $screenshot"
      echo "The client is running; press Ctrl-C to stop it."
      break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  wait $pid
' bash "$client" "$screenshot"
