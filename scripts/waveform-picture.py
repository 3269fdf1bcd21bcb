#!/usr/bin/env python3
"""Draws the panel wires of a vkit waveform as a picture, with the bytes sigrok-cli's SPI
decoder reads from them (mode 3, MSB first) and whether each went as a command or as data.

Usage: scripts/waveform-picture.py WIRES.vcd OUT.png [TITLE]
Meant for a short span (a few microseconds): make one with vkit run --vcd-from/--vcd-to."""
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

WIRES = ["SCK", "MOSI", "MISO", "CS", "RS", "RST", "LED"]
ROW, TOP, LEFT, RIGHT, HIGH = 34, 56, 70, 20, 20
BG, FG, GRID, BYTE_C, BYTE_D = (16, 18, 24), (230, 230, 230), (60, 64, 76), (250, 170, 60), (110, 200, 255)


def read_vcd(path):
    """Levels at the start, changes (time, wire, level) and the end time of one of our VCDs."""
    ids, changes, levels, now, dumpvars = {}, [], {}, 0, False
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("$var"):
                _, _, _, ident, name = line.split()[:5]
                ids[ident] = name
            elif line == "$dumpvars":
                dumpvars = True
            elif line == "$end":
                dumpvars = False
            elif line.startswith("#") and line[1:].isdigit():
                now = int(line[1:])
            elif line[:1] in ("0", "1") and line[1:] in ids:
                if dumpvars:
                    levels[ids[line[1:]]] = line[0] == "1"
                else:
                    changes.append((now, ids[line[1:]], line[0] == "1"))
    return levels, changes, now


def decoded_bytes(path):
    out = subprocess.run(["sigrok-cli", "-i", path, "--protocol-decoder-samplenum",
                          "-P", "spi:clk=SCK:mosi=MOSI:miso=MISO:cs=CS:cpol=1:cpha=1:bitorder=msb-first",
                          "-A", "spi=mosi-data"], capture_output=True, text=True, check=True).stdout
    result = []
    for line in out.splitlines():  # "START-END spi-1: 2A"
        span, _, value = line.partition(" spi-1: ")
        if value:
            a, b = span.split("-")
            result.append((int(a), int(b), int(value, 16)))
    return result


def main():
    vcd, png = sys.argv[1], sys.argv[2]
    title = sys.argv[3] if len(sys.argv) > 3 else "panel wires"
    levels, changes, end = read_vcd(vcd)
    # sigrok counts samples (1 ns each) from the first time stamp of the file: the dump's start.
    with open(vcd) as f:
        first_stamp = next(int(t[1:]) for t in f if t.startswith("#") and t[1:].strip().isdigit())
    start = first_stamp
    span = max(end - start, 1)
    width = 1400
    scale = (width - LEFT - RIGHT) / span
    x = lambda t: LEFT + (t - start) * scale
    rows = WIRES + ["bytes"]
    img = Image.new("RGB", (width, TOP + ROW * len(rows) + 30), BG)
    d = ImageDraw.Draw(img)
    try:
        font = ImageFont.truetype("DejaVuSansMono.ttf", 14)
        big = ImageFont.truetype("DejaVuSans.ttf", 17)
    except OSError:
        font = big = ImageFont.load_default()
    d.text((LEFT, 14), title, fill=FG, font=big)
    for i, name in enumerate(rows):
        y = TOP + i * ROW
        d.text((8, y + 4), name, fill=FG, font=font)
        d.line([(LEFT, y + ROW - 4), (width - RIGHT, y + ROW - 4)], fill=GRID)
    for i, name in enumerate(WIRES):
        base = TOP + i * ROW + ROW - 8
        level, t0, pts = levels.get(name, True), start, []
        pts.append((x(t0), base - (HIGH if level else 0)))
        for t, w, v in changes:
            if w != name or t < start:
                continue
            pts.append((x(t), base - (HIGH if level else 0)))
            level = v
            pts.append((x(t), base - (HIGH if level else 0)))
        pts.append((x(end), base - (HIGH if level else 0)))
        d.line(pts, fill=(120, 230, 140), width=2)
    # Each decoded byte, marked C or D by RS at its last edge.
    rs_changes = [(t, v) for t, w, v in changes if w == "RS"]
    y = TOP + len(WIRES) * ROW
    for a, b, value in decoded_bytes(vcd):
        ta, tb = first_stamp + a, first_stamp + b
        rs = levels.get("RS", True)
        for t, v in rs_changes:
            if t <= tb:
                rs = v
        colour = BYTE_D if rs else BYTE_C
        d.rectangle([x(ta), y + 4, x(tb), y + ROW - 6], outline=colour, width=2)
        d.text((x(ta) + 4, y + 8), f"{'D' if rs else 'C'} {value:02X}", fill=colour, font=font)
    d.text((LEFT, img.height - 24), f"{span / 1000:.3f} us of virtual time from {start / 1e6:.3f} ms", fill=FG,
           font=font)
    img.save(png)


if __name__ == "__main__":
    main()
