#!/usr/bin/env python3
"""Generates inputs for the Base64 and UTF-8 decoders with Python's own answers.

Usage: reference_codecs.py base64|utf8 COUNT SEED

One case a line. The input comes first as "x" and its bytes in hex, then Python's answer:
  base64: "x<hex of the decoded bytes>", or "-" when b64decode(validate=True) refuses it
  utf8:   "ok <code points> <UTF-16 units>" (each a comma-joined hex list, "x" when empty),
          or "bad" when bytes.decode("utf-8") refuses it
"""

import base64
import random
import sys

ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
# Bytes that a Base64 token could plausibly be spoiled with.
SPOILERS = b"= \t\r\n-_.*\x00\x80\xff"


def spoil64(rng, s):
    s = bytearray(s)
    for _ in range(rng.randrange(3)):
        op = rng.randrange(6)
        pick = rng.choice([ALPHABET, SPOILERS, b"="])
        c = pick[rng.randrange(len(pick))]
        if op == 0 and s:
            s[rng.randrange(len(s))] = c
        elif op == 1:
            s.insert(rng.randrange(len(s) + 1), c)
        elif op == 2 and s:
            del s[rng.randrange(len(s))]
        elif op == 3:
            s = bytearray(s.rstrip(b"="))
        elif op == 4:
            s += b"=" * rng.randrange(1, 4)
        elif op == 5 and s:
            s = s[: rng.randrange(len(s))]
    return bytes(s)


def case64(rng):
    kind = rng.randrange(3)
    if kind == 2:
        # Short strings over a few characters reach every padding arrangement.
        pool = b"AZgw+/="
        s = bytes(rng.choice(pool) for _ in range(rng.randrange(13)))
    else:
        data = bytes(rng.randrange(256) for _ in range(rng.randrange(31)))
        s = base64.b64encode(data)
        if kind == 1:
            s = spoil64(rng, s)
    try:
        answer = "x" + base64.b64decode(s, validate=True).hex()
    except ValueError:
        answer = "-"
    return "x%s %s" % (s.hex(), answer)


def randcp(rng):
    lo, hi = rng.choice(
        [(0, 0x7F), (0x80, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF)]
    )
    return rng.randint(lo, hi)


# Sequences at and past every boundary of the encoding.
CRAFTED = [
    b"\xc0\x80", b"\xc1\xbf", b"\xe0\x80\x80", b"\xe0\x9f\xbf", b"\xf0\x80\x80\x80",
    b"\xf0\x8f\xbf\xbf", b"\xed\xa0\x80", b"\xed\xbf\xbf", b"\xf4\x90\x80\x80",
    b"\xf5\x80\x80\x80", b"\xf8\x88\x80\x80\x80", b"\xfc\x84\x80\x80\x80\x80",
    b"\xe0\xa0\x80", b"\xed\x9f\xbf", b"\xee\x80\x80", b"\xf0\x90\x80\x80", b"\xf4\x8f\xbf\xbf",
    b"\xc2\x80", b"\xdf\xbf", b"\xef\xbf\xbf", b"\x80", b"\xbf", b"\xfe", b"\xff",
]
EDGES = b"\x00\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec\xed\xee\xef\xf0\xf1\xf3\xf4\xf5\xf7\xf8\xfe\xff"


def spoil8(rng, s):
    s = bytearray(s)
    for _ in range(rng.randrange(3)):
        op = rng.randrange(5)
        if op == 0 and s:
            s[rng.randrange(len(s))] = rng.choice(EDGES)
        elif op == 1:
            s.insert(rng.randrange(len(s) + 1), rng.choice(EDGES))
        elif op == 2 and s:
            del s[rng.randrange(len(s))]
        elif op == 3 and s:
            s = s[: rng.randrange(len(s))]
        elif op == 4:
            at = rng.randrange(len(s) + 1)
            s[at:at] = rng.choice(CRAFTED)
    return bytes(s)


def case8(rng):
    kind = rng.randrange(3)
    if kind == 2:
        s = bytes(rng.choice(EDGES) for _ in range(rng.randrange(7)))
    else:
        s = "".join(chr(randcp(rng)) for _ in range(rng.randrange(9))).encode("utf-8")
        if kind == 1:
            s = spoil8(rng, s)
    try:
        text = s.decode("utf-8")
    except UnicodeDecodeError:
        return "x%s bad" % s.hex()
    cps = ",".join("%x" % ord(c) for c in text) or "x"
    u16 = text.encode("utf-16-le")
    units = ",".join("%x" % (u16[i] | u16[i + 1] << 8) for i in range(0, len(u16), 2)) or "x"
    return "x%s ok %s %s" % (s.hex(), cps, units)


def main():
    which, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    make = {"base64": case64, "utf8": case8}[which]
    out = [make(rng) for _ in range(count)]
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
