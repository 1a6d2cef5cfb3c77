#!/bin/bash
# The tray item in the three situations a Linux desktop offers, each on its own private
# session bus and X server:
#   watcher  a StatusNotifierWatcher is on the bus: the item registers, its exported menu
#            holds the items in order, and choosing items over D-Bus sends their commands;
#   xembed   no watcher, trayer as the XEmbed tray: the icon is embedded, a left click opens
#            the menu and the keyboard chooses from it;
#   none     neither: the item says no tray shows it, nothing crashes, and a broken picture
#            gives one line on stderr.
# Usage: tray_test.sh watcher|xembed|none TRAY_PROBE
set -u

mode=$1
probe=$2
# Each run gets its own X server as well as its own bus: a tray on a shared display would
# embed the icons of the other runs.
case "$mode" in
watcher | xembed | none)
    exec "$(dirname "$0")/../support/own-display-session.sh" "$0" "inner-$mode" "$probe"
    ;;
esac

# The accessibility bridge would start its own bus services and wait on them; nothing here
# is about accessibility.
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
    echo "--- probe stdout"; cat "$work/out" 2>/dev/null
    echo "--- probe stderr"; cat "$work/err" 2>/dev/null
    if [ -f "$work/trayer.log" ]; then
        echo "--- trayer"; cat "$work/trayer.log"
        xwininfo -root -tree 2>&1 | grep -v "has no name" | head -30
    fi
    exit 1
}

# Waits up to 30 s for a line in the probe's output (the machine may be busy).
expect_line() {
    for _ in $(seq 300); do
        grep -qxF "$1" "$work/out" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no line \"$1\""
}

count_lines() { grep -cxF "$1" "$work/out"; }

# A real 16 x 16 PNG, written with the standard library alone.
make_png() {
    /usr/bin/python3 - "$1" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\x00" + b"\xd0\x40\x20\xff" * 16 for _ in range(16))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
}

start_probe() {
    "$probe" --pictures "$work/pictures" "$@" >"$work/out" 2>"$work/err" &
    probe_pid=$!
    pids+=("$probe_pid")
}

wait_probe_exit() {
    for _ in $(seq 200); do
        kill -0 "$probe_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$probe_pid" 2>/dev/null && fail "the probe did not end"
    wait "$probe_pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "the probe ended with status $status"
    expect_line "exit: clean"
}

mkdir -p "$work/pictures"

client=$(dirname "$0")/dbusmenu_client.py
menu() { /usr/bin/python3 "$client" "$item_bus" /org/ayatana/NotificationItem/tray_probe/Menu "$@"; }

case "$mode" in
inner-watcher)
    make_png "$work/pictures/cpl.png"
    status-notifier-watcher >"$work/watcher.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true && break
        sleep 0.1
    done
    start_probe --exit-after 60
    expect_line "tray: shown"
    item_bus=$(gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
        grep -o ':[0-9.]*' | head -1)
    [ -n "$item_bus" ] || fail "the watcher lists no item"

    # The picture named "cpl.icns" is found as the bundle's PNG of that name; the tool tip is
    # the item's title.
    item_property() {
        gdbus call --session --dest "$item_bus" --object-path /org/ayatana/NotificationItem/tray_probe \
            --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
    }
    [ "$(item_property IconName)" = "(<'$work/pictures/cpl.png'>,)" ] || fail "icon: $(item_property IconName)"
    [ "$(item_property Title)" = "(<'Velmora Corvid Deck Control Panel'>,)" ] || fail "title: $(item_property Title)"

    expected=$'item Show Control Panel\nseparator\nitem More\n  checked Show Tooltips\n  item Knowledge Base\nitem Quit'
    got=$(menu layout)
    [ "$got" = "$expected" ] || fail "layout: got
$got"

    menu about-to-show || fail "AboutToShow refused"
    expect_line "about-to-show"
    show_id=$(menu id "Show Control Panel")
    menu click "Show Control Panel" || fail "Event refused"
    expect_line "command 40025"

    # The next opening shows the new state, on the same exported item.
    menu about-to-show
    [ "$(menu id "Hide Control Panel")" = "$show_id" ] || fail "after showing, the first item is not Hide: $(menu layout)"
    [ "$(count_lines "command 40025")" = 1 ] || fail "refreshing the menu sent a command"

    # A command the window does not handle goes on to the application.
    menu click "Knowledge Base"
    expect_line "app command 40004"

    # The window deletes itself on Quit; a second Quit must reach the application instead.
    menu click "Quit"
    expect_line "window deleted"
    # The application quits at once, so this call may see the program gone before its answer.
    menu click "Quit" 2>/dev/null
    expect_line "app command 40027"
    wait_probe_exit
    grep -q "tray picture" "$work/err" && fail "a readable picture was reported missing"
    ;;
inner-xembed)
    make_png "$work/pictures/cpl.png"
    # A tray that could not reach the display on a busy machine is started again.
    for _ in 1 2 3; do
        trayer --edge top --align left --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
        trayer_pid=$!
        pids+=("$trayer_pid")
        for _ in $(seq 100); do
            xwininfo -root -tree | grep -q '("panel" "trayer")' && break 2
            kill -0 "$trayer_pid" 2>/dev/null || break
            sleep 0.1
        done
    done
    xwininfo -root -tree | grep -q '("panel" "trayer")' || fail "trayer did not start"
    start_probe --exit-after 60
    expect_line "tray: shown"
    # The embedded icon is a child of trayer's panel; its window has the program's class.
    geometry=$(xwininfo -root -tree | /usr/bin/python3 -c '
import re, sys
for line in sys.stdin:
    if "(\"tray-probe\" \"Tray-probe\")" in line:
        w, h, x, y = map(int, re.search(r"(\d+)x(\d+)[-+]+\d+[-+]+\d+\s+\+(-?\d+)\+(-?\d+)", line).groups())
        print(x + w // 2, y + h // 2)
        break')
    [ -n "$geometry" ] || fail "no embedded icon under trayer: $(xwininfo -root -tree)"
    # Opens the menu with a left click and waits until it was announced (to the window, or
    # to the application once the window is gone) and has had time to take the keyboard.
    announced() { echo $(($(count_lines "about-to-show") + $(count_lines "app command 40029"))); }
    open_menu() {
        local before
        before=$(announced)
        # shellcheck disable=SC2086
        xdotool mousemove $geometry click 1
        for _ in $(seq 300); do
            [ "$(announced)" -gt "$before" ] && break
            sleep 0.1
        done
        [ "$(announced)" = $((before + 1)) ] || fail "opening the menu was not announced once"
        sleep 0.5
    }
    open_menu
    xdotool key Down Return
    expect_line "command 40025"
    # The menu opened again shows the new state: its first item now hides the panel.
    open_menu
    xdotool key Down Return
    expect_line "command 40026"
    # Quit is the last item.
    open_menu
    xdotool key Up Return
    expect_line "window deleted"
    # With the window gone, the next Quit reaches the application, which ends the program.
    open_menu
    xdotool key Up Return
    expect_line "app command 40027"
    wait_probe_exit
    # Embedding the icon in the tray must not upset GTK (it did when the icon was renamed
    # after it was shown: "gdk_window_thaw_toplevel_updates" criticals).
    grep -E "Gtk-CRITICAL|Gdk-CRITICAL" "$work/err" && fail "GTK criticals while the tray held the icon"
    ;;
inner-none)
    printf 'not a picture' >"$work/pictures/cpl.png"
    start_probe --report-after 2 --exit-after 3
    expect_line "tray: none"
    wait_probe_exit
    grep -qxF "tray: shown" "$work/out" && fail "a tray was reported without one"
    [ "$(grep -c 'tray picture "cpl.icns"' "$work/err")" = 1 ] || fail "the broken picture was not reported in one line"
    ;;
*)
    echo "usage: $0 watcher|xembed|none TRAY_PROBE" >&2
    exit 2
    ;;
esac
echo "tray ($mode): passed"
