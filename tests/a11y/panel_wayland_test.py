#!/usr/bin/python3
"""The real program under a Wayland compositor (weston's headless backend, in a runtime folder
of the test's own) on the emulated Corvid Deck, driven as a screen reader and a tray host do
(run under dbus-run-session, with a StatusNotifierWatcher): it starts and shows its window,
a switch clicked through AT-SPI changes, the tray menu hides and shows the window and quits
the program, which ends with status 0 and no toolkit critical on stderr.

The headless output has no seat: GTK's own look-ups of the keyboard then complain
("gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed") whatever the program does;
those lines alone are let through.

Usage: panel_wayland_test.py CORVID_DECK_SIM CORVID_DECK_PANEL DBUSMENU_CLIENT"""

import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import atspi_support as support  # noqa: E402


wait_for = support.patient_wait_for
find_app = support.patient_find_app
private_accessibility_bus = support.private_runtime_accessibility_bus

APP_NAME = support.PANEL_APP
MENU_PATH = "/org/ayatana/NotificationItem/com_velmora_CorvidDeckPanel/Menu"
SEATLESS = "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed"


def bus_has(name):
    return "true" in subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", name], capture_output=True, text=True).stdout


def tray_item_bus():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                          "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                          "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"],
                         capture_output=True, text=True).stdout
    found = re.search(r"(:[0-9]+\.[0-9]+)", out)
    return found.group(1) if found else None


def main(argv):
    sim_program, panel_program, client = argv[1:4]
    private_accessibility_bus()
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    socket = "kv-wayland-%d" % os.getpid()
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "NO_AT_BRIDGE", "LANGUAGE", "LC_ALL")}
    env.update({"XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": socket, "GDK_BACKEND": "wayland",
                "GTK_A11Y": "atk", "LANG": "C.UTF-8", "HOME": runtime, "XDG_CONFIG_HOME": runtime + "/config"})
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    watcher = subprocess.Popen(["status-notifier-watcher"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    err_path = os.path.join(runtime, "stderr")
    sim = None
    try:
        wait_for(lambda: os.path.exists(os.path.join(runtime, socket)), what="the compositor's socket")
        wait_for(lambda: bus_has("org.kde.StatusNotifierWatcher"), what="the watcher on the bus")
        with open(err_path, "w") as err:
            sim = subprocess.Popen([sim_program, "--", panel_program], env=env, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=err, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line.rstrip("\n")) for line in sim.stdout], daemon=True).start()

        # Start and show.
        app = find_app(sim, APP_NAME, timeout=60)
        frame = app.getChildAtIndex(0)
        wait_for(lambda: frame.getState().contains(pyatspi.STATE_SHOWING), what="the window shown")

        # Click: Phono of the first channel, through its action, until the interface confirms it.
        strip = wait_for(lambda: support.find(app, pyatspi.ROLE_PANEL, "Deck A, inputs 3 and 4"), what="Deck A")
        radios = {n.name: n for n, _ in support.walk(strip) if n.getRole() == pyatspi.ROLE_RADIO_BUTTON}
        wait_for(lambda: radios["Phono"].getState().contains(pyatspi.STATE_SENSITIVE) and any(
            r.getState().contains(pyatspi.STATE_CHECKED) for r in radios.values()), what="the values read")
        target = "Line" if radios["Phono"].getState().contains(pyatspi.STATE_CHECKED) else "Phono"
        assert radios[target].queryAction().doAction(0)
        wait_for(lambda: radios[target].getState().contains(pyatspi.STATE_CHECKED), what=target + " chosen")

        # Hide and show from the tray menu, then quit from it.
        bus = wait_for(tray_item_bus, what="the tray item registered")

        def menu(*args):
            return subprocess.run(["/usr/bin/python3", client, bus, MENU_PATH] + list(args), capture_output=True,
                                  text=True)

        assert menu("click", "Hide Control Panel").returncode == 0
        wait_for(lambda: not frame.getState().contains(pyatspi.STATE_SHOWING), what="the window hidden")
        wait_for(lambda: "item Show Control Panel" in menu("layout").stdout, what="Show offered")
        assert menu("click", "Show Control Panel").returncode == 0
        wait_for(lambda: frame.getState().contains(pyatspi.STATE_SHOWING), what="the window shown again")
        assert menu("click", "Quit").returncode == 0

        deadline = time.monotonic() + 30
        ended = None
        while ended is None and time.monotonic() < deadline:
            try:
                line = lines.get(timeout=1)
            except queue.Empty:
                continue
            found = re.search(r"program ended \(status (\d+)\)", line)
            if found:
                ended = int(found.group(1))
        assert ended == 0, "the program ended with %s" % ended
        sim.stdin.write("quit\n")
        sim.stdin.flush()
        sim.wait(timeout=30)
        sim = None
        with open(err_path) as f:
            errors = f.read()
        criticals = [line for line in errors.splitlines() if "CRITICAL" in line and SEATLESS not in line]
        assert not criticals, "criticals on stderr:\n" + "\n".join(criticals)
        print("ok: started, shown, clicked, hidden, shown and quit under Wayland; %d seatless look-ups let through"
              % errors.count(SEATLESS))

        # Without any tray: the item's fallback (an XEmbed icon) has no place under Wayland
        # and must not be tried; the window shows and SIGTERM ends the program cleanly.
        watcher.terminate()
        watcher.wait()
        wait_for(lambda: not bus_has("org.kde.StatusNotifierWatcher"), what="the watcher gone")
        with open(err_path, "w") as err:
            alone = subprocess.Popen([panel_program], env=env, stderr=err)
        try:
            app = find_app(alone, APP_NAME, timeout=60)
            wait_for(lambda: app.getChildAtIndex(0).getState().contains(pyatspi.STATE_SHOWING),
                             what="the window shown without a tray")
            time.sleep(1)  # past the moment the item gives up on a watcher
        finally:
            alone.terminate()
            status = alone.wait(timeout=30)
        with open(err_path) as f:
            errors = f.read()
        assert status == 0, "ended with %s:\n%s" % (status, errors)
        criticals = [line for line in errors.splitlines() if "CRITICAL" in line and SEATLESS not in line]
        assert not criticals, "criticals on stderr without a tray:\n" + "\n".join(criticals)
        print("ok: without a tray under Wayland, no critical")
        return 0
    finally:
        if sim is not None:
            sim.kill()
            sim.wait()
        watcher.terminate()
        watcher.wait()
        weston.terminate()
        weston.wait()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
