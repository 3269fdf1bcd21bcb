#!/usr/bin/env python3
"""Draws the firmware's 240x320 test card and writes it as a PNG file.

Usage: testcard.py OUT.png

Everything is drawn pixel by pixel with integer arithmetic and written with the standard
library alone, so the picture is the same on every machine. What it shows at a glance:
- orientation: "TL", "TR", "BL", "BR" in the corners, an arrow and "UP" at the top edge,
  a one-pixel white frame on the outermost rows and columns;
- colour order: red, green and blue bars labelled "R", "G", "B";
- grey and colour gradients: a grey ramp, a hue ramp and red, green and blue ramps;
- geometry: a circle with its square, which look round and square only when pixels are.
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 240, 320

# 5x7 letters, one string per row, '#' for ink.
LETTERS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "x": [".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
}

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)
GREY = (128, 128, 128)


class Card:
    def __init__(self):
        self.px = [[BLACK] * WIDTH for _ in range(HEIGHT)]

    def put(self, x, y, c):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def text(self, x, y, s, c, scale=2):
        """Writes s with its top-left corner at (x, y); letters 5x7, one column apart."""
        for ch in s:
            for r, row in enumerate(LETTERS[ch]):
                for k, dot in enumerate(row):
                    if dot == "#":
                        self.fill(x + k * scale, y + r * scale,
                                  x + k * scale + scale - 1, y + r * scale + scale - 1, c)
            x += 6 * scale

    @staticmethod
    def text_width(s, scale=2):
        return len(s) * 6 * scale - scale


def hue(t, n):
    """Colour t of n along the hue circle red, yellow, green, cyan, blue, magenta."""
    h = t * 6 * 255 // n
    seg, f = divmod(h, 255)
    up, down = f, 255 - f
    return [(255, up, 0), (down, 255, 0), (0, 255, up),
            (0, down, 255), (up, 0, 255), (255, 0, down)][seg % 6]


def draw():
    card = Card()
    # Outermost rows and columns: any pixel lost at an edge shows.
    card.fill(0, 0, WIDTH - 1, 0, WHITE)
    card.fill(0, HEIGHT - 1, WIDTH - 1, HEIGHT - 1, WHITE)
    card.fill(0, 0, 0, HEIGHT - 1, WHITE)
    card.fill(WIDTH - 1, 0, WIDTH - 1, HEIGHT - 1, WHITE)

    # Corner labels, each on a dark grey patch touching its corner.
    patch = (64, 64, 64)
    w = Card.text_width("TL")
    for label, x, y in (("TL", 1, 1), ("TR", WIDTH - 1 - (w + 8), 1),
                        ("BL", 1, HEIGHT - 1 - 22), ("BR", WIDTH - 1 - (w + 8), HEIGHT - 1 - 22)):
        card.fill(x, y, x + w + 7, y + 21, patch)
        card.text(x + 4, y + 4, label, WHITE)

    # Arrow pointing at the top edge, with "UP" under it.
    cx = WIDTH // 2
    for r in range(12):
        card.fill(cx - r, 4 + r, cx + r, 4 + r, WHITE)
    card.fill(cx - 3, 16, cx + 3, 23, WHITE)
    card.text(cx - Card.text_width("UP") // 2, 26, "UP", WHITE)

    # Colour order: red, green, blue from left to right.
    y0, y1 = 46, 85
    for i, (c, label, ink) in enumerate(((RED, "R", WHITE), (GREEN, "G", BLACK), (BLUE, "B", WHITE))):
        x0 = 8 + i * 77
        card.fill(x0, y0, x0 + 69, y1, c)
        card.text(x0 + 35 - Card.text_width(label) // 2, y0 + 13, label, ink)

    # Ramps across 224 columns: grey, hue, then red, green and blue alone.
    span = 224
    for k in range(span):
        x = 8 + k
        v = k * 255 // (span - 1)
        card.fill(x, 92, x, 107, (v, v, v))
        card.fill(x, 110, x, 125, hue(k, span))
        card.fill(x, 128, x, 133, (v, 0, 0))
        card.fill(x, 134, x, 139, (0, v, 0))
        card.fill(x, 140, x, 145, (0, 0, v))

    # A circle of radius 64 in its square, with cross hairs through the centre.
    ccx, ccy, rad = 120, 224, 64
    card.fill(ccx - rad, ccy - rad, ccx + rad, ccy - rad, GREY)
    card.fill(ccx - rad, ccy + rad, ccx + rad, ccy + rad, GREY)
    card.fill(ccx - rad, ccy - rad, ccx - rad, ccy + rad, GREY)
    card.fill(ccx + rad, ccy - rad, ccx + rad, ccy + rad, GREY)
    card.fill(ccx - rad + 1, ccy, ccx + rad - 1, ccy, GREY)
    card.fill(ccx, ccy - rad + 1, ccx, ccy + rad - 1, GREY)
    outer, inner = rad * rad, (rad - 3) * (rad - 3)
    for y in range(ccy - rad, ccy + rad + 1):
        for x in range(ccx - rad, ccx + rad + 1):
            d = (x - ccx) ** 2 + (y - ccy) ** 2
            if inner < d <= outer:
                card.put(x, y, WHITE)
    label = "240x320"
    lx, lw = ccx - Card.text_width(label) // 2, Card.text_width(label)
    card.fill(lx - 2, ccy + 10, lx + lw + 1, ccy + 27, BLACK)
    card.text(lx, ccy + 12, label, WHITE)
    return card


def png(card):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in card.px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: testcard.py OUT.png")
    with open(sys.argv[1], "wb") as f:
        f.write(png(draw()))


if __name__ == "__main__":
    main()
