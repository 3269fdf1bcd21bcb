#!/usr/bin/python3
"""Draws the small pictures the picture-drawer tests convert with `font picture`.

card.png (48 x 32): colour bars (runs), grey and colour gradients (singles), a pattern of
alternating pixels; fewer than 254 distinct RGB565 colours, so the compressed form at depth 1
keeps every colour exactly. wide.png (300 x 4): rows longer than one run of 254 pixels.
"""
from pathlib import Path

from PIL import Image

here = Path(__file__).resolve().parent

card = Image.new("RGB", (48, 32))
px = card.load()
bars = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (255, 0, 255)]
for y in range(32):
    for x in range(48):
        if y < 8:
            px[x, y] = bars[x // 8]
        elif y < 16:
            v = x * 255 // 47
            px[x, y] = (v, v, v)
        elif y < 24:
            px[x, y] = (x * 5, 255 - x * 5, (x * 37) % 256)
        else:
            px[x, y] = (255, 255, 255) if (x + y) % 2 else (8, 4, 8)
card.save(here / "card.png")

wide = Image.new("RGB", (300, 4))
px = wide.load()
for y in range(4):
    for x in range(300):
        if y == 0:
            px[x, y] = (255, 0, 0)
        elif y == 1:
            px[x, y] = (0, 0, 255) if x < 255 else (0, 255, 0)
        elif y == 2:
            px[x, y] = (128, 128, 128) if x % 100 else (255, 255, 255)
        else:
            px[x, y] = (0, 0, 0)
wide.save(here / "wide.png")
