#!/usr/bin/env python3
"""Reference answers for the numeric argument parsers, worked out independently of them.

Reads tokens from the file named on the command line, one a line: "d <hex>" for a double token,
"i <hex>" for an integer one, the token's bytes in hexadecimal. Writes one answer a line:
  d: "fail", "nan", or the 16 hexadecimal digits of the double's bit pattern;
  i: the 64-bit answer and the 32-bit one, each "fail" or the decimal value.

The syntax is decided by a regular expression for each accepted form (bytes patterns, so that
only ASCII digits count); the value by Python's own float(), float.fromhex() and int().
"""
import re
import struct
import sys

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)  # long digit strings are fair tokens

DECIMAL = re.compile(rb"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
HEX = re.compile(rb"[+-]?0[xX](?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)(?:[pP][+-]?[0-9]+)?")
INF = re.compile(rb"[+-]?[iI][nN][fF](?:[iI][nN][iI][tT][yY])?")
NAN = re.compile(rb"[+-]?[nN][aA][nN](?:\([0-9A-Za-z_]*\))?")
INTEGER = re.compile(rb"[+-]?[0-9]+")


def double(tok):
    if DECIMAL.fullmatch(tok):
        value = float(tok)
    elif HEX.fullmatch(tok):
        try:
            value = float.fromhex(tok.decode("ascii"))
        except OverflowError:
            # Python refuses what the parser is to round to infinity.
            value = float("-inf") if tok.startswith(b"-") else float("inf")
    elif INF.fullmatch(tok):
        value = float("-inf") if tok.startswith(b"-") else float("inf")
    elif NAN.fullmatch(tok):
        return "nan"
    else:
        return "fail"
    if value != value:
        return "nan"
    return "%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]


def integer(tok, bits):
    if not INTEGER.fullmatch(tok):
        return "fail"
    value = int(tok)
    if not -(2 ** (bits - 1)) <= value < 2 ** (bits - 1):
        return "fail"
    return str(value)


def main():
    out = []
    with open(sys.argv[1], "rb") as f:
        for line in f:
            kind, _, hexed = line.rstrip(b"\n").partition(b" ")
            tok = bytes.fromhex(hexed.decode("ascii"))
            if kind == b"d":
                out.append(double(tok))
            else:
                out.append(integer(tok, 64) + " " + integer(tok, 32))
    sys.stdout.write("\n".join(out) + "\n")


main()
