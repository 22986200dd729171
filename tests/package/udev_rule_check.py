#!/usr/bin/env python3
"""Checks the text of Wavebrook's udev rule, as far as Debian 12's udev (no "udevadm verify")
lets a test go without a board: every line a rule udev can read, the genuine Mega 2560
boards' ids and no others given the ModemManager opt-out and "uaccess", no generic USB
bridge claimed, and its place before the seat rules.

    udev_rule_check.py RULES_FILE
"""
import os
import re
import sys

BOARDS = {("2341", "0010"), ("2341", "0042"), ("2a03", "0010"), ("2a03", "0042")}
# CH340/CH341, CP210x, FTDI, Prolific: the clones' bridges, which plain adapters use too.
GENERIC_VENDORS = {"1a86", "10c4", "0403", "067b"}
KEYS = {"ACTION", "SUBSYSTEM", "SUBSYSTEMS", "KERNEL", "ATTR", "ATTRS", "ENV", "TAG", "GOTO", "LABEL"}
PAIR = re.compile(r'\s*([A-Z]+)(?:\{([A-Za-z0-9_]+)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(?:,|$)')


def parse(line):
    pairs, at = [], 0
    while at < len(line):
        m = PAIR.match(line, at)
        if not m or m.end() == at:
            return None
        pairs.append(m.groups())
        at = m.end()
    return pairs


def main(path):
    problems = []
    number = re.match(r"(\d+)-", os.path.basename(path))
    if not number or int(number.group(1)) >= 73:
        problems.append("the file's name must sort before 73-seat-late.rules, or uaccess is not applied")
    ignored, access, gotos, labels = set(), set(), set(), set()
    with open(path, encoding="ascii") as f:
        for n, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            rule = parse(line)
            if rule is None:
                problems.append(f"line {n} is no udev rule: {line}")
                continue
            for key, attr, op, value in rule:
                if key not in KEYS:
                    problems.append(f"line {n}: unknown key {key}")
                if key == "TAG" and value == "uaccess" and op != "+=":
                    problems.append(f"line {n}: TAG{op} would drop the device's other tags; use +=")
            match = {(k, a): v for k, a, op, v in rule if op == "=="}
            vendors = match.get(("ATTRS", "idVendor"), "").split("|")
            products = match.get(("ATTRS", "idProduct"), "").split("|")
            ids = {(v.lower(), p.lower()) for v in vendors for p in products if v and p}
            for vendor in sorted({v for v, _ in ids}):
                if vendor in GENERIC_VENDORS:
                    problems.append(f"line {n} claims the generic bridge vendor {vendor}")
            for key, attr, op, value in rule:
                if key == "ENV" and attr == "ID_MM_DEVICE_IGNORE" and op == "=" and value == "1":
                    ignored |= ids
                if key == "TAG" and value == "uaccess" and op == "+=":
                    if match.get(("SUBSYSTEM", None)) != "tty":
                        problems.append(f"line {n}: uaccess belongs on the tty's node (SUBSYSTEM==\"tty\")")
                    access |= ids
                if key == "GOTO":
                    gotos.add(value)
                if key == "LABEL":
                    labels.add(value)
    for what, got in (("ID_MM_DEVICE_IGNORE", ignored), ("uaccess", access)):
        if got != BOARDS:
            problems.append(f"{what} is set for {sorted(got)}, not exactly {sorted(BOARDS)}")
    for label in gotos - labels:
        problems.append(f"GOTO {label} has no LABEL")
    for p in problems:
        print(f"{path}: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
