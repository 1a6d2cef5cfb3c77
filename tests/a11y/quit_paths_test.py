#!/usr/bin/python3
"""Quitting in the middle of a startup edit, by every way a user or the desktop quits the
panel, takes the edit back before the program ends (run under dbus-run-session, on an X
server of its own, on the emulated Corvid Deck).

For each way out: unlock the startup page, change three switches (the interface takes all
three), do not SAVE, quit. The program must end with status 0 and leave the interface's
startup configuration equal to its flash, also when a logout's two signals come together.
When the interface hangs right after the edit, SIGTERM still ends the program, and stderr
names each value it could not write back.

Usage: quit_paths_test.py CORVID_DECK_SIM CORVID_DECK_PANEL DBUSMENU_CLIENT"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gi  # noqa: E402
import pyatspi  # noqa: E402

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import atspi_support as support  # noqa: E402

has = support.has
child_named = support.child_named

TITLE = "Velmora Corvid Deck Control Panel"

# The three changes of every edit: (strip, role, name, the write the emulator logs for it:
# request, value, configuration << 8 | channel).
EDIT = [
    ("Deck A, inputs 3 and 4", pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru", "40   1 wValue 0001 wIndex 0103"),
    ("Deck A, inputs 3 and 4", pyatspi.ROLE_RADIO_BUTTON, "Phono", "40   2 wValue 0001 wIndex 0103"),
    ("Deck B, inputs 5 and 6", pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru", "40   1 wValue 0001 wIndex 0105"),
]
# How the program names them when it cannot write them back.
UNRESTORED = [
    "could not write back Direct Thru of channel 3 (startup configuration) (off)",
    "could not write back the input mode of channel 3 (startup configuration) (line)",
    "could not write back Direct Thru of channel 5 (startup configuration) (off)",
]


def act(node):
    action = node.queryAction()
    assert action.getName(0) == "click", action.getName(0)
    assert action.doAction(0), "the action of %r was refused" % node.name


# ---- the ways out --------------------------------------------------------------------------------

def quit_by_key(ctx):
    window = support.wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE],
                                                     capture_output=True, text=True).stdout.split(),
                              what="the window by its title")[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    # As typed: to the window that has the keyboard focus.
    subprocess.run(["xdotool", "key", "ctrl+q"], check=True)


def quit_by_menu(ctx):
    menu = support.find(ctx["app"], pyatspi.ROLE_MENU, "File")
    assert menu is not None, "no File menu in the accessible tree"
    # Whatever kind of menu item the toolkit makes of it.
    items = [n for n, _ in support.walk(menu)
             if n.name == "Quit" and n.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)]
    assert items, "no Quit in the File menu"
    act(items[0])


def quit_by_tray(ctx):
    client = ctx["dbusmenu_client"]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def item_bus():
        reply = bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                              "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                              GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        for entry in reply:
            name = entry.split("/")[0]
            owner_pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)),
                                      GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
            if owner_pid == ctx["pid"]:
                return name
        return None

    name = support.wait_for(item_bus, timeout=30, what="the tray item registered with the watcher")
    menu = ["/usr/bin/python3", client, name, "/org/ayatana/NotificationItem/com_velmora_CorvidDeckPanel/Menu"]
    support.wait_for(lambda: "item Quit" in subprocess.run(menu + ["layout"], capture_output=True, text=True).stdout,
                     timeout=30, what="Quit in the tray item's menu")
    # The program may be gone before the click's reply leaves it (a tray host does not wait
    # for one): whether it ended is what tells.
    subprocess.run(menu + ["click", "Quit"], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def by_signal(number):
    def send(ctx):
        os.kill(ctx["pid"], number)
    return send


def logout_while_slow(ctx):
    # A logout ends the session's processes with SIGTERM and SIGHUP at once; with a slow
    # interface, the second comes while the write-backs are still on their way.
    ctx["sim"].command("slow 100")
    ctx["sim"].answer("sim: the firmware answers")
    os.kill(ctx["pid"], signal.SIGTERM)
    try:
        os.kill(ctx["pid"], signal.SIGHUP)
    except ProcessLookupError:
        pass


def hang_then_sigterm(ctx):
    ctx["sim"].command("hang")
    ctx["sim"].answer("sim: the firmware stops answering")
    os.kill(ctx["pid"], signal.SIGTERM)


# name, the way out, a tray watcher on the bus, the interface answers the write-backs
PATHS = [
    ("Ctrl+Q", quit_by_key, False, True),
    ("File > Quit", quit_by_menu, False, True),
    ("the tray's Quit", quit_by_tray, True, True),
    ("SIGTERM", by_signal(signal.SIGTERM), False, True),
    ("SIGINT", by_signal(signal.SIGINT), False, True),
    ("SIGHUP (the session ends)", by_signal(signal.SIGHUP), False, True),
    ("SIGTERM and SIGHUP together, the interface slow", logout_while_slow, False, True),
    ("SIGTERM with the interface hanging", hang_then_sigterm, False, False),
]


def start_watcher():
    watcher = subprocess.Popen(["status-notifier-watcher"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def owned():
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)), GLib.VariantType("(b)"),
                             Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]

    support.wait_for(owned, timeout=30, what="the StatusNotifierWatcher on the bus")
    return watcher


def edit_startup(sim, app):
    """Unlocks the startup page and makes the three changes; returns once the interface has
    taken all of them."""
    strips = {c: support.wait_for(lambda c=c: support.find(app, pyatspi.ROLE_PANEL, c), what="the strip " + c)
              for c in ("Deck A, inputs 3 and 4", "Deck B, inputs 5 and 6")}
    phono3 = child_named(strips["Deck A, inputs 3 and 4"], pyatspi.ROLE_RADIO_BUTTON, "Phono")
    line3 = child_named(strips["Deck A, inputs 3 and 4"], pyatspi.ROLE_RADIO_BUTTON, "Line")
    support.wait_for(lambda: has(phono3, pyatspi.STATE_SENSITIVE) and
                     (has(phono3, pyatspi.STATE_CHECKED) or has(line3, pyatspi.STATE_CHECKED)),
                     timeout=30, what="the channel strips showing the interface's values")

    act(support.find(app, pyatspi.ROLE_RADIO_BUTTON, "Startup"))
    lock = support.wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "Unlock startup configuration"),
                            what="the lock")
    act(lock)
    support.wait_for(lambda: support.find(app, pyatspi.ROLE_PUSH_BUTTON, "SAVE"), what="SAVE on the unlocked page")
    controls = [child_named(strips[strip], role, name) for strip, role, name, _ in EDIT]
    support.wait_for(lambda: all(has(c, pyatspi.STATE_SENSITIVE) for c in controls), timeout=30,
                     what="the startup switches editable")
    # The emulator starts with every switch off and on Line: each change turns one on.
    assert not any(has(c, pyatspi.STATE_CHECKED) for c in controls), "the startup configuration is not the default"
    for control, (strip, _, name, write) in zip(controls, EDIT):
        act(control)
        support.wait_for(lambda: any(t.startswith(write) and t.endswith("answered") for t in sim.transfers()),
                         timeout=30, what="the interface taking %s of %s" % (name, strip))
        support.wait_for(lambda: has(control, pyatspi.STATE_CHECKED), timeout=30,
                         what="%s of %s shown as confirmed" % (name, strip))
    state = sim.configurations()
    assert state["startup"] != state["flash"], state


def run_path(argv, name, way_out, tray, answers):
    print("--- quitting by %s" % name, flush=True)
    watcher = start_watcher() if tray else None
    with tempfile.TemporaryFile(mode="w+") as errors:
        sim = support.Simulator(argv[1], argv[2], stderr=errors)
        def told():
            errors.seek(0)
            return errors.read()

        try:
            pid = sim.pid()
            app = support.find_app(sim.process, support.PANEL_APP, pid=pid)
            edit_startup(sim, app)
            asked = time.monotonic()
            way_out({"sim": sim, "app": app, "pid": pid, "dbusmenu_client": argv[3]})
            try:
                status, state = sim.ended(timeout=60)
            except subprocess.TimeoutExpired:
                raise AssertionError("the program did not end within 60 s") from None
            took = time.monotonic() - asked
        except Exception as error:
            raise AssertionError("%s\n--- the program's stderr\n%s" % (error, told())) from None
        finally:
            sim.quit()
            if watcher is not None:
                watcher.terminate()
                watcher.wait()
        stderr = told()

    print("ended with status %d after %.1f s; startup: %s; flash: %s" % (status, took, state.get("startup"),
                                                                         state.get("flash")))
    unrestored = [line for line in stderr.splitlines() if "could not write back" in line]
    for line in unrestored:
        print("  stderr:", line)
    assert status == 0, "%s: status %d\n%s" % (name, status, stderr)
    if answers:
        assert state["startup"] == state["flash"], "%s left the edit in the interface: %s\n%s" % (name, state, stderr)
        assert not unrestored, unrestored
    else:
        for expected in UNRESTORED:
            assert any(expected in line for line in unrestored), "%s: not named on stderr: %r\n%s" % (name, expected,
                                                                                                     stderr)


def main(argv):
    support.own_display()
    work = tempfile.mkdtemp()
    # Preferences of a user of our own: "Hide Window on Startup" of the real user must not
    # hide the panel.
    os.environ["HOME"] = work
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    failures = []
    for row in PATHS:
        try:
            run_path(argv, *row)
        except Exception as error:  # noqa: BLE001 - every way out is tried; all failures are told
            print("FAIL: quitting by %s: %s" % (row[0], error), flush=True)
            failures.append(row[0])
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("failed:", ", ".join(failures))
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
