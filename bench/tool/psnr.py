#!/usr/bin/env python3
"""PSNR (dB, over R, G and B) of converted pictures against their original.

Usage: psnr.py ORIGINAL.ppm KIND:FILE ...
  ORIGINAL.ppm  the picture as binary PPM (P6, 8 bits a channel)
  ours-rle:F    a raw compressed picture of `font picture --compress --format bin`
  ours-plain:F  a raw plain picture of `font picture --format bin` (RGB565, low byte first)
  peer-i8:F     an indexed 8-bit binary image of the peer converter: 4-byte header, 256 palette
                entries of 4 bytes (blue, green, red, alpha), one index a pixel
RGB565 channels are widened by repeating their bits, as a panel's colours are compared.
"""
import math
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "binary PPM of 8 bits a channel expected"
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + 3 * w * h]
    return w, h, [tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)]


def widen(c):
    r, g, b = c >> 11, (c >> 5) & 0x3F, c & 0x1F
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def ours_rle(data):
    w, h, n = data[0] * 256 + data[1], data[2] * 256 + data[3], data[4]
    table = [widen(data[5 + 2 * i] * 256 + data[6 + 2 * i]) for i in range(n)]
    out, pos = [], 5 + 2 * n
    while len(out) < w * h:
        if data[pos] == 0xFF:
            out += [table[data[pos + 1]]] * data[pos + 2]
            pos += 3
        else:
            out.append(table[data[pos]])
            pos += 1
    return w, h, out


def ours_plain(data):
    return None, None, [widen(data[i] | data[i + 1] << 8) for i in range(0, len(data), 2)]


def peer_i8(data):
    w = (int.from_bytes(data[0:4], "little") >> 10) & 0x7FF
    h = (int.from_bytes(data[0:4], "little") >> 21) & 0x7FF
    table = [(data[4 + 4 * i + 2], data[4 + 4 * i + 1], data[4 + 4 * i]) for i in range(256)]
    return w, h, [table[i] for i in data[4 + 1024:]]


def psnr(original, converted):
    if len(original) != len(converted):
        raise SystemExit(f"{len(converted)} pixels against the original's {len(original)}")
    se = sum((a - b) ** 2 for p, q in zip(original, converted) for a, b in zip(p, q))
    mse = se / (3 * len(original))
    return float("inf") if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def main():
    _, _, original = read_ppm(sys.argv[1])
    readers = {"ours-rle": ours_rle, "ours-plain": ours_plain, "peer-i8": peer_i8}
    for arg in sys.argv[2:]:
        kind, path = arg.split(":", 1)
        _, _, pixels = readers[kind](open(path, "rb").read())
        colours = len(set(pixels))
        print(f"{kind:10s} {psnr(original, pixels):6.2f} dB, {colours} colours  ({path})")


main()
