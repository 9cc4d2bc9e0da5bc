#!/usr/bin/python3
# Run in a terminal by the Wayland tests: takes the terminal raw (no echo, no line editing, no
# signals), creates OUT.ready, then reads what is typed until it holds N characters and writes
# it, UTF-8, to OUT at once (through a temporary name, so that OUT appears whole).
import os
import sys
import tty

out, n = sys.argv[1], int(sys.argv[2])
tty.setraw(0)
open(out + ".ready", "w").close()
data = b""
while len(data.decode("utf-8", "ignore")) < n:
    chunk = os.read(0, 65536)
    if not chunk:
        break
    data += chunk
with open(out + ".part", "wb") as f:
    f.write(data)
os.rename(out + ".part", out)
