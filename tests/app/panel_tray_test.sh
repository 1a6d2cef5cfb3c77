#!/bin/bash
# The real program with its tray item, on a private session bus with a StatusNotifierWatcher
# and an X server of its own: the menu offers Hide while the panel shows, the close box
# hides the window and leaves the program running, "Show Control Panel" brings it back, and
# "Quit" ends the program with status 0.
# Usage: panel_tray_test.sh PROGRAM DBUSMENU_CLIENT
set -u

program=$1
client=$2

if [ "${1:-}" != inner ]; then
    exec "$(dirname "$0")/../support/own-display-session.sh" "$0" inner "$program" "$client"
fi
program=$2
client=$3

export NO_AT_BRIDGE=1
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- program stderr"; cat "$work/err" 2>/dev/null
    exit 1
}

# Polls a condition for up to 30 s (the machine may be busy).
wait_until() {
    for _ in $(seq 300); do
        eval "$1" && return 0
        sleep 0.1
    done
    fail "$2"
}

title="Velmora Corvid Deck Control Panel"
visible() { xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; }
menu() { /usr/bin/python3 "$client" "$item_bus" /org/ayatana/NotificationItem/com_velmora_CorvidDeckPanel/Menu "$@"; }

status-notifier-watcher >"$work/watcher.log" 2>&1 &
pids+=($!)
wait_until "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true" \
    "no watcher on the bus"

HOME="$work" XDG_CONFIG_HOME="$work/config" "$program" >"$work/out" 2>"$work/err" &
program_pid=$!
pids+=("$program_pid")

registered() {
    item_bus=$(gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
        2>/dev/null | grep -o ':[0-9.]*' | head -1)
    [ -n "$item_bus" ]
}
wait_until registered "the tray item never registered"
wait_until visible "the panel did not show"

expected=$'item Hide Control Panel\nseparator\nitem Quit'
wait_until '[ "$(menu layout 2>/dev/null)" = "$expected" ]' "layout with the panel shown: $(menu layout 2>&1)"

# The close box, as a window manager sends it: the window hides and the program stays.
window=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
/usr/bin/python3 - "$window" <<'PY' || fail "could not send the close request"
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
d.flush()
PY
wait_until '! visible' "the close box did not hide the panel"
kill -0 "$program_pid" 2>/dev/null || fail "the close box ended the program"
menu about-to-show >/dev/null
wait_until '[ "$(menu layout)" = $'"'"'item Show Control Panel\nseparator\nitem Quit'"'"' ]' \
    "layout with the panel hidden: $(menu layout 2>&1)"

menu click "Show Control Panel" || fail "Show refused"
wait_until visible "Show Control Panel did not show the panel"

menu click "Quit" 2>/dev/null
for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "Quit did not end the program"
wait "$program_pid"
status=$?
[ "$status" -eq 0 ] || fail "Quit ended the program with status $status"
echo "PASS"
