#!/usr/bin/python3
"""The soak's write attribution on a recorded run: which writes an input asked for, which put
back the startup from before the edit, and which nobody asked for.
Usage: write_attribution_test.py SOAK_SCRIPT"""
import importlib.machinery
import importlib.util
import os
import sys

loader = importlib.machinery.SourceFileLoader("soak", sys.argv[1])
definition = importlib.util.spec_from_loader("soak", loader)
soak = importlib.util.module_from_spec(definition)
loader.exec_module(soak)

inputs, transfers = soak.load_events(os.path.join(os.path.dirname(os.path.abspath(__file__)), "recorded-events.log"))
found = {int(text.split("#", 1)[1].split()[0]): (t, text) for t, text in soak.check_writes(inputs, transfers)}

expected = {
    # 10: 0.05 s after its click; 11: a read. 12: exactly 2 s after the click, still asked.
    13: "1 µs past the 2 s after the click",
    14: "after a tray Hide only, which asks for no write",
    # 15, 16: the edit's own clicks. 18: startup 3 thru back to off, as before the edit.
    17: "startup 3 thru on again 2.5 s after the last click: the edit's value, not a restore",
    # 19: startup 3 input back to line, as before the edit.
    20: "startup 5 input line: before the edit (after another host's change) it was phono",
    21: "a write of the current configuration is never a restore",
    22: "a store in flash nobody asked for",
}
failures = []
for seq, why in expected.items():
    if seq not in found:
        failures.append("write #%d not flagged (%s)" % (seq, why))
for seq, (_, text) in found.items():
    if seq not in expected:
        failures.append("write #%d flagged wrongly: %s" % (seq, text))
if "Hide Control Panel" not in found.get(14, (0, ""))[1]:
    failures.append("the violation does not name the last input: %s" % (found.get(14),))
for f in failures:
    print("FAIL: " + f)
print("FAIL" if failures else "PASS")
sys.exit(1 if failures else 0)
