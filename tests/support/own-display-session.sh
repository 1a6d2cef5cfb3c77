#!/bin/bash
# Runs a command on an X server and a session bus of its own, and exits with its status.
# The X server picks its own free display number (-displayfd), so runs started side by side
# never race for one; a tray or a focus on a shared display would mix up their windows.
# Usage: own-display-session.sh COMMAND [ARGUMENT...]
set -u

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
display=$(head -n1 "$display_file")
rm -f "$display_file"
if [ -z "$display" ]; then
    kill "$xvfb_pid" 2>/dev/null
    echo "FAIL: no X server for the test"
    exit 1
fi
DISPLAY=":$display" dbus-run-session -- "$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
