#!/usr/bin/python3
# A small dbusmenu client, as a tray host speaks to an item's exported menu.
#   dbusmenu_client.py BUS PATH layout           items as "kind label", children indented
#   dbusmenu_client.py BUS PATH id LABEL         the exported id of the first item so labelled
#   dbusmenu_client.py BUS PATH click LABEL      sends Event "clicked" to that item
#   dbusmenu_client.py BUS PATH about-to-show    AboutToShow on the root
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

bus_name, path, verb = sys.argv[1:4]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(method, args, reply):
    return bus.call_sync(bus_name, path, "com.canonical.dbusmenu", method, args,
                         GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 5000, None).unpack()


def items():
    _, root = call("GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    out = []

    def walk(node, depth):
        for child in node[2]:
            ident, props, _ = child
            if props.get("type") == "separator":
                kind = "separator"
            elif props.get("toggle-type") == "checkmark":
                kind = "checked" if props.get("toggle-state") == 1 else "unchecked"
            else:
                kind = "item"
            if props.get("enabled") is False:
                kind += "(disabled)"
            out.append((depth, ident, kind, props.get("label", "")))
            walk(child, depth + 1)

    walk(root, 0)
    return out


def find(label):
    for _, ident, _, text in items():
        if text == label:
            return ident
    sys.exit("no item labelled %r" % label)


if verb == "layout":
    for depth, _, kind, label in items():
        print(("  " * depth + kind + " " + label).rstrip())
elif verb == "id":
    print(find(sys.argv[4]))
elif verb == "click":
    call("Event", GLib.Variant("(isvu)", (find(sys.argv[4]), "clicked", GLib.Variant("i", 0), 0)), "()")
elif verb == "about-to-show":
    call("AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
else:
    sys.exit("unknown verb " + verb)
