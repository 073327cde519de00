#!/usr/bin/python3
"""The windows of a sway session, from its tree as `swaymsg -t get_tree -r`
gives it on standard input: a line each, tab-separated,

  FOCUSED  SHELL  APP_ID  TITLE

FOCUSED is "focused" for the window that has the keyboard, else "-";
SHELL is how the window came (xdg_shell for a Wayland one, xwayland for an
X11 one), APP_ID the app id it announced ("-" if none).
"""

import json
import sys


def windows(node):
    if node.get("type") in ("con", "floating_con") and "shell" in node:
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from windows(child)


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    for w in windows(json.load(sys.stdin)):
        fields = ["focused" if w.get("focused") else "-", w.get("shell") or "-",
                  w.get("app_id") or "-", w.get("name") or ""]
        print("\t".join(f.replace("\t", " ").replace("\n", " ") for f in fields))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
