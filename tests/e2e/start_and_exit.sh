#!/usr/bin/env bash
# Starts the program on its own Xvfb display with one simulated board and an empty home folder, waits for the
# start-up log to say "Software is ready!", leaves through File > Exit (Alt+F, X) and checks the exit status and
# the settings written on the way out.
set -euo pipefail
exe=$1
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.out" ] && { echo "--- program output"; cat "$work/app.out"; } >&2
  exit 1
}

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

display=""
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.out" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"

cd "$work"
"$exe" -SIMBOARD >"$work/app.out" 2>&1 &
app_pid=$!

log="$XDG_DATA_HOME/Veltrane/QD4107 Evaluation Software/startup.log"
for _ in $(seq 600); do
  grep -q "Software is ready!" "$log" 2>/dev/null && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended during start-up"
  sleep 0.1
done
grep -q "Software is ready!" "$log" 2>/dev/null || fail "no 'Software is ready!' in the start-up log"

main=$(xdotool search --sync --onlyvisible --name '^QD4107 Evaluation Software$' | head -1)
[ -n "$main" ] || fail "main window not found"
# Focusing the main window also lets the start-up window close itself.
xdotool windowfocus --sync "$main"
sleep 1
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key x

for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end after File > Exit"; fi
set +e
wait "$app_pid"
rc=$?
set -e
app_pid=""
[ "$rc" -eq 0 ] || fail "exit status $rc"

settings="$XDG_CONFIG_HOME/Veltrane/QD4107 Evaluation Software.conf"
[ -f "$settings" ] || fail "settings not written ($settings)"
grep -q '^IniExtClkValue=250.000000000$' "$settings" || fail "clock setting missing: $(cat "$settings")"
grep -q '^LoadSavePath=' "$settings" || fail "load/save folder missing: $(cat "$settings")"
echo "PASS"
