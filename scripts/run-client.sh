#!/usr/bin/env bash
# Starts the client from the build directory (the argument, else build/) with
# the stand-in service beside it (bin/quarn), or with the service named at
# configure time (QUARN_SERVICE_EXECUTABLE) beside a copy of it in run/.
# On a desktop it simply opens the window. Without a display it starts a
# private Xvfb and session bus, whose own messages go to run-session.log in
# the build directory, waits for the main window, saves a screenshot to
# screenshot.png there and runs until Ctrl-C.
# Ctrl-C stops the client as closing its window does, and ends the run with
# status 0.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
client="$build/bin/quarn-client"
if [ ! -x "$client" ]; then
  echo "$client is missing: run 'make run' from the project's root." >&2
  exit 1
fi
service=$(sed -n 's/^QUARN_SERVICE_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -n "$service" ]; then
  if [ ! -x "$service" ]; then
    echo "QUARN_SERVICE_EXECUTABLE names no executable: $service" >&2
    exit 1
  fi
  # The client runs the quarn beside its own executable.
  mkdir -p "$build/run"
  cp -f "$client" "$build/run/quarn-client"
  ln -sfn "$(realpath "$service")" "$build/run/quarn"
  client="$build/run/quarn-client"
  echo "Running the client with the service $service"
fi

# The terminal sends Ctrl-C's SIGINT to its whole foreground process group.
# With job control the client runs as a foreground job of its own, so that it
# alone gets the signal and shuts down in order, while make, this script, the
# private servers and the screenshot below carry on until it has ended. The
# service runs in a process group of its own and is stopped by the client.
# Only a run that is the terminal's foreground job may hand the terminal on.
if [ -t 0 ]; then
  read -r -a own </proc/$$/stat
  if [ "${own[4]}" = "${own[7]}" ]; then
    set -m
  fi
fi

# Runs the client in the foreground; 130, the client's answer to SIGINT, is
# the end the user asked for.
run_client() {
  local status=0
  "$client" || status=$?
  follow_client "$status"
}

# Ctrl-Z stops the client alone. The rest of the run stops with it, so that
# the shell `make run` was typed in sees its job stopped, and once that shell
# continues the job the client goes on in the foreground. (A recursion, not a
# loop: bash leaves every loop when a job in it stops.)
follow_client() {
  local status=$1
  if [ -n "$(jobs -sp)" ]; then
    kill -TSTP 0
    status=0
    fg >/dev/null || status=$?
    follow_client "$status"
    return
  fi
  if [ "$status" -eq 130 ]; then
    status=0
  fi
  return "$status"
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  run_client
  exit
fi

session_log="$build/run-session.log"
echo "No display: starting a private X server and session bus (their messages: $session_log)."
: >"$session_log"
scratch=$(mktemp -d)
helpers=()
stop_helpers() {
  if [ ${#helpers[@]} -gt 0 ]; then
    kill "${helpers[@]}" 2>/dev/null || true
    wait "${helpers[@]}" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap stop_helpers EXIT

# Waits up to 10 seconds for a helper to write its first line to `file`.
first_line() {
  local file=$1
  for _ in $(seq 1 100); do
    if [ -s "$file" ]; then
      head -n 1 "$file"
      return
    fi
    sleep 0.1
  done
  echo "$2 did not start; see $session_log" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" >>"$session_log" 2>&1 &
helpers+=($!)
display=$(first_line "$scratch/display" Xvfb)
dbus-daemon --session --nofork --print-address=3 3>"$scratch/bus" >>"$session_log" 2>&1 &
helpers+=($!)
bus=$(first_line "$scratch/bus" dbus-daemon)
# Xvfb has no GPU: software compositing there paints nothing, so draw directly.
export DISPLAY=":$display" DBUS_SESSION_BUS_ADDRESS="$bus" GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
  WEBKIT_DISABLE_COMPOSITING_MODE=1

# The client's log, where the configuration puts it (quarn-config resolves it
# as the client does, from the same directory and environment).
logs_dir=$("$build/bin/quarn-config" 2>/dev/null | sed -n 's/^  "logs_dir": "\(.*\)",\{0,1\}$/\1/p') || true
log="${logs_dir:-${QUARN_WORKDIR:-$HOME/quarn}/logs}/client.log"
start=$( (wc -l <"$log") 2>/dev/null || echo 0)
screenshot="$build/screenshot.png"
(
  for _ in $(seq 1 600); do
    if tail -n +"$((start + 1))" "$log" 2>/dev/null | grep -q "main window opened"; then
      sleep 1
      import -window root "$screenshot" 2>>"$session_log" && echo "Screenshot of the window: $screenshot"
      echo "The client is running; press Ctrl-C to stop it."
      exit
    fi
    sleep 0.1
  done
) &
helpers+=($!)

run_client
