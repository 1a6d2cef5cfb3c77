#!/usr/bin/python3
"""corvid-deck-ctl beside the running control panel, both on the same emulated Corvid Deck (run
under dbus-run-session, on an X server of its own; the panel's switches are read through AT-SPI):
  - a `set` of the tool shows in the panel, and the panel writes nothing back;
  - a click in the panel shows in the tool's `get --json`.

Usage: ctl_beside_panel_test.py CORVID_DECK_SIM CORVID_DECK_PANEL CORVID_DECK_CTL"""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

import atspi_support as support  # noqa: E402

has = support.has


def bus_environment(pid):
    """The program's environment as far as it chooses the bus it sees: the simulator's
    emulated bus reaches a process through these (and, in the sanitizer build, the
    sanitizer's leave to run behind the preloaded library)."""
    with open("/proc/%d/environ" % pid, "rb") as f:
        entries = [e.decode(errors="replace") for e in f.read().split(b"\0") if e]
    env = dict(os.environ)
    for entry in entries:
        name, _, value = entry.partition("=")
        if name.startswith("UMOCKDEV") or name in ("LD_PRELOAD", "ASAN_OPTIONS"):
            env[name] = value
    assert "UMOCKDEV_DIR" in env, entries
    return env


def main(argv):
    sim_path, panel_path, ctl = argv[1:4]
    support.own_display()
    home = tempfile.mkdtemp(prefix="ctl-beside-panel-")
    env = {"XDG_CONFIG_HOME": os.path.join(home, "config")}
    sim = support.Simulator(sim_path, panel_path, env_extra=env)
    try:
        app = support.patient_find_app(sim.process, support.PANEL_APP)
        deck_b = support.patient_wait_for(lambda: support.find(app, pyatspi.ROLE_PANEL, "Deck B, inputs 5 and 6"),
                                          what="deck B")
        thru5 = support.child_named(deck_b, pyatspi.ROLE_TOGGLE_BUTTON, "Direct Thru")
        support.patient_wait_for(lambda: has(thru5, pyatspi.STATE_SENSITIVE), what="the switches showing values")
        assert not has(thru5, pyatspi.STATE_CHECKED)
        tool_env = bus_environment(sim.pid())
        sim.command("watch on")
        sim.answer("sim: watch on")

        def transfers():
            return [line for line in sim.history if line.startswith("transfer ")]

        done = subprocess.run([ctl, "set", "b", "thru", "on"], env=tool_env, capture_output=True, text=True,
                              timeout=60)
        assert done.returncode == 0, done
        support.patient_wait_for(lambda: has(thru5, pyatspi.STATE_CHECKED), what="the tool's change in the panel")
        # Two more polls of the panel after it showed (four reads each): still only the tool's
        # one write.
        shown_at = len(transfers())
        support.patient_wait_for(lambda: len(transfers()) >= shown_at + 8, what="the panel polling")
        written = [t for t in transfers() if "dir=out" in t]
        assert len(written) == 1 and "request=1 wValue=1 wIndex=0005" in written[0], written
        assert sim.configurations()["current"].endswith("ch5 line thru on"), sim.configurations()
        print("ok: the tool's set shows in the panel, which writes nothing back")

        # The other way: a click in the panel, read by the tool.
        support.click_centre(thru5)
        support.patient_wait_for(lambda: sim.configurations()["current"].endswith("ch5 line thru off"),
                                 what="the panel's write")
        got = subprocess.run([ctl, "--json", "get"], env=tool_env, capture_output=True, text=True, timeout=60)
        assert got.returncode == 0, got
        assert json.loads(got.stdout)["current"]["5"]["thru"] is False, got.stdout
        print("ok: the panel's click shows in the tool's get")
    finally:
        sim.quit()
    assert not sim.gtk_complaints(), sim.gtk_complaints()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
