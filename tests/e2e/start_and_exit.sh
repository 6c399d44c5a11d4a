#!/usr/bin/env bash
# Starts the program on its own Xvfb display with one simulated board and an empty home folder (no ~/Documents),
# waits for the start-up log to say "Software is ready!", and works it from the keyboard as a user would: types a
# frequency into the Single Tone window, saves a setup (File > Save Setup...), presses LOAD and READ, and saves again.
# The first file holds the chip before LOAD, the second the typed value, read back from the chip: the save kept the
# edit pending and LOAD put it into the chip. Both files land in the home folder. Then it leaves through File > Exit
# (Alt+F, X) and checks the exit status and the settings written on the way out.
# Given the desktop entry as well, it starts the program the way that entry's "Start with a simulated board" action
# does, and checks that the entry's StartupWMClass is the class the main window carries (WM_CLASS).
#   start_and_exit.sh PROGRAM [DESKTOP_FILE]
set -euo pipefail
exe=$1
desktop=${2:-}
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

# The command line of the desktop action, with the program found where it was given.
command=("$exe" -SIMBOARD)
if [ -n "$desktop" ]; then
  action=$(awk '/^\[/ { in_action = ($0 == "[Desktop Action SimulatedBoard]") }
                in_action && /^Exec=/ { sub(/^Exec=/, ""); print; exit }' "$desktop")
  [ -n "$action" ] || fail "no Exec in the desktop action SimulatedBoard of $desktop"
  read -r -a words <<<"$action"
  [ "${words[0]}" = "$(basename "$exe")" ] || fail "the desktop action starts ${words[0]}, not $(basename "$exe")"
  command=("$exe" "${words[@]:1}")
fi
cd "$work"
"${command[@]}" >"$work/app.out" 2>&1 &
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
if [ -n "$desktop" ]; then
  wm_class=$(grep -m 1 '^StartupWMClass=' "$desktop" | cut -d= -f2-)
  # WM_CLASS(STRING) = "instance", "class"
  actual=$(xprop -id "$main" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
  [ "$actual" = "$wm_class" ] || fail "the main window's class is '$actual', the desktop entry says '$wm_class'"
fi
# Focusing the main window also lets the start-up window close itself.
xdotool windowfocus --sync "$main"
for _ in $(seq 100); do
  xdotool search --onlyvisible --name ' - Starting$' >/dev/null 2>&1 || break
  sleep 0.1
done
# Without a window manager nobody gives the focus back to the main window when another window closes.
refocus() {
  xdotool windowfocus --sync "$main"
  sleep 0.3
}
refocus

# File > Save Setup... into the dialog's folder under the name given.
save_setup() {
  xdotool key --clearmodifiers alt+f
  sleep 0.5
  xdotool key s
  local dialog=""
  for _ in $(seq 50); do
    dialog=$(xdotool search --onlyvisible --name '^Save Setup File$' 2>/dev/null | head -1) && [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "no save dialog"
  sleep 0.5
  xdotool type --delay 30 "$1"
  xdotool key Return
  for _ in $(seq 50); do [ -f "$HOME/$1" ] && break; sleep 0.1; done
  [ -f "$HOME/$1" ] || fail "$1 not saved in the home folder: $(ls -A "$HOME")"
  sleep 0.5
  refocus
}
# The binary value of register 03 in a setup file.
register3() { grep '^"03",' "$1" | cut -d, -f2 | tr -d '"'; }

# The Single Tone window opens last and has the focus in its first box (the frequency step): Tab to the frequency,
# type 100 MHz, Enter commits it and hands the focus to LOAD.
xdotool key Tab
xdotool type --delay 30 "100"
xdotool key Return
sleep 0.5
save_setup first.stp
[ ! -e "$HOME/Documents.stp" ] || fail "saved as ~/Documents.stp"
[ "$(register3 "$HOME/first.stp")" = "00000000000000000000000000000000" ] ||
  fail "first save: register 03 is $(register3 "$HOME/first.stp")"
# The focus is back on LOAD: Enter presses it; Tab goes on to READ, and Enter presses that.
xdotool key Return
sleep 0.3
xdotool key Tab
xdotool key Return
sleep 0.3
save_setup second.stp
[ "$(register3 "$HOME/second.stp")" = "01100110011001100110011001100110" ] ||
  fail "the chip does not hold the edit: register 03 is $(register3 "$HOME/second.stp")"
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
