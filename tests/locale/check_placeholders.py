#!/usr/bin/python3
"""A translation keeps what the program fills in or acts on: the same placeholders (%1%, %s,
%d), the same number of line breaks (the info bar's lines are laid out by them) and at most
one mnemonic '&' where the English has one. Prints each fault; exit status 1 when any.
Usage: check_placeholders.py CATALOGUE.po"""

import re
import subprocess
import sys


def entries(path):
    # msgcat --no-wrap puts each string on one line.
    text = subprocess.run(["msgcat", "--no-wrap", path], check=True, capture_output=True, text=True).stdout
    pairs = re.findall(r'^msgid "(.*)"\nmsgstr "(.*)"$', text, re.M)
    decode = lambda s: bytes(s, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
    return [(decode(a), decode(b)) for a, b in pairs if a]


def main(path):
    faults = 0
    for english, translated in entries(path):
        holes = lambda s: sorted(re.findall(r"%\d+%|%[sd]", s))
        problems = []
        if holes(english) != holes(translated):
            problems.append("placeholders %s, not %s" % (holes(translated), holes(english)))
        if english.count("\n") != translated.count("\n"):
            problems.append("%d line breaks, not %d" % (translated.count("\n"), english.count("\n")))
        if "&" in english and translated.count("&") != 1:
            problems.append("%d '&' mnemonics, not 1" % translated.count("&"))
        for problem in problems:
            print("FAIL: %s: %r: %s" % (path, english, problem))
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
