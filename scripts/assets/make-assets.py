#!/usr/bin/env python3
"""Regenerates the firmware's glyph tables and picture with our own `font` tool.

Usage: make-assets.py [BUILD_DIR] [--font PATH] [--out-dir DIR]

BUILD_DIR (default: build) is a configured build folder: its bin/font makes the glyph lines
and the picture array, and its generated/maker_texts.h holds the maker's texts, whose
Chinese characters must be in the tables like those of firmware/user/demo_texts.h.
Writes font.cpp and Picture.cpp into DIR (default: firmware/user).

  asc16  Unifont 12 pt, cell 8x16, English layout, the 95 characters 0x20..0x7E
  hz16   Unifont 12 pt, cell 16x16: every double-byte character drawn at 16 px, and a few more
  hz24   WenQuanYi Zen Hei 18 pt (24 px), full hinting, cell 24x24, y offset -3 (checked:
         no ink leaves the cell): every double-byte character drawn at 24 px, and a few more
  sz32   DSEG7 Classic 21 pt (28 px), cell 32x32 with two blank rows above and below, so that
         digits stacked 32 pixels apart stay apart: digits, '.', ':', '-'; '%' and the
         degree-Celsius sign from the drawings in assets/sz32/
  gImage_123  the test card of assets/testcard/testcard.py, through `font picture`
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = "scripts/assets/make-assets.py"

# Characters carried beyond the demo's own, so that the tables hold glyphs no demo text uses.
EXTRA_16 = "中文汉字库点阵温度湿时间日期年月"
EXTRA_24 = "ＡＢＣＤ０１２３中文"

UNIFONT = dict(font="Unifont", points="12")
ZENHEI = dict(font="WenQuanYi Zen Hei", points="18", offset=(0, -3), hinting="full")
DSEG7 = dict(font="DSEG7 Classic", points="21", y=2)

# sz32 in index order: a character rendered from DSEG7 with its x offset, or a drawing.
# At 21 pt the glyphs are 28 rows high (rows 2-29 at y offset 2). At x offset 0 the digits'
# ink spans columns 3-19, so 5 centres them; '-' keeps the digits' offset and sits where
# their middle segment is. The decimal point has no width of its own and the colon is
# narrow: both are moved to the middle of the cell.
SZ32 = [(c, 5) for c in "0123456789"] + [
    (".", 15), (":", 13), ("assets/sz32/percent.txt", None),
    ("assets/sz32/degree-celsius.txt", None), ("-", 5)]

# hz16_num and hz24_num of font.h: the entries the text drawers scan.
SCANNED = 100


class Failure(Exception):
    pass


# ---------------------------------------------------------------------------------------
# The demo's texts


def c_string(literal):
    """The value of a C string literal body (between the quotes), simple escapes only."""
    escapes = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "?": "?"}
    out, i = [], 0
    while i < len(literal):
        ch = literal[i]
        if ch == "\\" and i + 1 < len(literal) and literal[i + 1] in escapes:
            out.append(escapes[literal[i + 1]])
            i += 2
        else:
            out.append(ch)
            i += 1
    return "".join(out)


def read_defines(path):
    """The #define lines of a header, continuation lines joined: name -> replacement text."""
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    defines = {}
    for m in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+(\w+)[ \t]+(.*)$", text, re.M):
        defines[m.group(1)] = m.group(2).strip()
    return defines


def demo_texts(maker_texts_h):
    """(name, text) pairs of DEMO_TEXTS_16 and of DEMO_TEXTS_24."""
    defines = read_defines(os.path.join(ROOT, "firmware/user/demo_texts.h"))
    defines.update(read_defines(maker_texts_h))

    def value(name):
        m = re.fullmatch(r'"((?:[^"\\]|\\.)*)"', defines.get(name, ""))
        if not m:
            raise Failure(f"{name} is not defined as one string literal in demo_texts.h "
                          "or maker_texts.h")
        return c_string(m.group(1))

    lists = []
    for list_name in ("DEMO_TEXTS_16", "DEMO_TEXTS_24"):
        if list_name not in defines:
            raise Failure(f"{list_name} is not defined in demo_texts.h")
        names = [n.strip() for n in defines[list_name].split(",") if n.strip()]
        lists.append([(n, value(n)) for n in names])
    return lists


def gb2312_code(ch):
    """The two GBK bytes of ch, or None when ch is not a GB2312 character."""
    try:
        code = ch.encode("gb2312")
    except UnicodeEncodeError:
        return None
    if len(code) != 2 or not (0xA1 <= code[0] <= 0xF7 and 0xA1 <= code[1] <= 0xFE):
        return None
    return code


def table_chars(texts, extra, table):
    """The double-byte characters of the texts, then the extra ones, each once, in order."""
    chars, seen = [], set()
    for name, text in texts + [("the extra characters of " + SCRIPT, extra)]:
        for ch in text:
            if ord(ch) < 0x80 or ch in seen:
                continue
            if gb2312_code(ch) is None:
                try:
                    code = "GBK " + ch.encode("gbk").hex(" ").upper()
                except UnicodeEncodeError:
                    code = "not in GBK"
                raise Failure(f"{ch} (U+{ord(ch):04X}, {code}) in {name} is not a GB2312 "
                              f"character: {table} takes only codes with lead byte 0xA1-0xF7 "
                              "and trail byte 0xA1-0xFE")
            seen.add(ch)
            chars.append(ch)
    if len(chars) + 1 > SCANNED:
        raise Failure(f"{table} would have {len(chars) + 1} entries with its blank one, but the "
                      f"text drawers scan only the first {SCANNED}")
    return chars


# ---------------------------------------------------------------------------------------
# The font tool


class Tool:
    def __init__(self, exe, work):
        self.exe, self.work = exe, work

    def run(self, args):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        r = subprocess.run([self.exe] + args, capture_output=True, env=env)
        if r.returncode != 0:
            raise Failure(f"{os.path.basename(self.exe)} {args[0]} failed (exit {r.returncode}): "
                          + r.stderr.decode("utf-8", "replace").strip())
        return r.stdout.decode("utf-8")

    def glyph_lines(self, chars, font, points, cell, offset=(0, 0), english=False, hinting=None):
        """One line per character as the tool writes it, line ends dropped."""
        chars_file = os.path.join(self.work, "chars.txt")
        with open(chars_file, "w", encoding="utf-8") as f:
            f.write(chars)
        args = ["glyphs", "--font", font, "--points", points, "--cell", "%dx%d" % cell,
                "--offset", "%d,%d" % offset, "--chars-file", chars_file]
        if english:
            args.append("--english")
        if hinting:
            args += ["--hinting", hinting]
        lines = self.run(args).split("\r\n")
        if lines and lines[-1] == "":
            lines.pop()
        if len(lines) != len(chars):
            raise Failure(f"font glyphs gave {len(lines)} lines for {len(chars)} characters")
        for ch, line in zip(chars, lines):
            quoted = '"%s"' % ch
            if (english and not line.endswith(" //" + quoted)) or \
               (not english and not line.startswith(quoted + ",")):
                raise Failure(f"font glyphs: unexpected line for {ch!r}: {line[:60]}")
        return lines

    def glyphs(self, chars, font, points, cell, offset=(0, 0), hinting=None):
        """The bitmaps of the characters, one bytes object each."""
        lines = self.glyph_lines(chars, font, points, cell, offset, True, hinting)
        return [glyph_bytes(line) for line in checked(lines, cell[1] * ((cell[0] + 7) // 8))]

    def picture(self, image, name):
        """The RGB565 values of the plain picture array that `font picture` writes."""
        self.run(["picture", image, "--name", name, "--out-dir", self.work])
        with open(os.path.join(self.work, name + ".pic"), encoding="utf-8", newline="") as f:
            text = f.read()
        m = re.fullmatch(r"const unsigned short (\w+)\[\]=\{((?:0x[0-9A-F]{1,4},|\r\n)*)\};",
                         text)
        if not m or m.group(1) != name:
            raise Failure(f"font picture: {name}.pic is not a plain picture array")
        return [int(v, 16) for v in re.findall(r"0x([0-9A-F]+),", m.group(2))]


def glyph_bytes(line):
    """The glyph bytes of a line in either layout."""
    body = line.split(" //", 1)[0] if not line.startswith('"') else line.split(",", 1)[1]
    items = body.split(",")
    if items[-1] != "" or not all(re.fullmatch(r"0x[0-9A-F]{2}", v) for v in items[:-1]):
        raise Failure(f"font glyphs: malformed glyph bytes: {line[:60]}")
    return bytes(int(v, 16) for v in items[:-1])


def checked(lines, size):
    """The lines, after making sure that each carries exactly size glyph bytes."""
    for line in lines:
        if len(glyph_bytes(line)) != size:
            raise Failure(f"font glyphs: a line with {len(glyph_bytes(line))} bytes where "
                          f"{size} were expected: {line[:60]}")
    return lines


def ink_outside(tool, chars, style, cell, offset):
    """The characters whose ink does not lie wholly inside the cell at that offset.

    Each character is drawn with the same offset into a cell with a margin of 16 pixels
    around it; ink in the margin is ink the real cell would lose, and a character without
    any ink in the cell (a zero-width glyph drawn beside it) counts too."""
    m = 16
    big = (cell[0] + 2 * m, cell[1] + 2 * m)
    bpr = big[0] // 8
    lost = []
    for ch, data in zip(chars, tool.glyphs(chars, style["font"], style["points"], big,
                                           (offset[0] + m, offset[1] + m), style.get("hinting"))):
        inside = outside = False
        for row in range(big[1]):
            for col in range(big[0]):
                if data[row * bpr + col // 8] & (0x80 >> (col % 8)):
                    if m <= col < m + cell[0] and m <= row < m + cell[1]:
                        inside = True
                    else:
                        outside = True
        if outside or not inside:
            lost.append(ch)
    return lost


def art_bytes(path):
    """A 32x32 drawing: 32 lines of 32 characters, '#' for ink and '.' for background."""
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        rows = f.read().split()
    if len(rows) != 32 or any(len(r) != 32 or set(r) - set("#.") for r in rows):
        raise Failure(f"{path}: expected 32 lines of 32 characters '#' or '.'")
    out = bytearray()
    for r in rows:
        bits = int(r.replace("#", "1").replace(".", "0"), 2)
        out += bits.to_bytes(4, "big")
    return bytes(out)


# ---------------------------------------------------------------------------------------
# The sources


def hex_line(data, comment):
    return ",".join("0x%02X" % b for b in data) + ", //" + comment


def font_cpp(tool, texts16, texts24):
    chars16 = table_chars(texts16, EXTRA_16, "hz16")
    chars24 = table_chars(texts24, EXTRA_24, "hz24")
    lost = ink_outside(tool, "".join(chars24), ZENHEI, (24, 24), ZENHEI["offset"])
    if lost:
        raise Failure("hz24: the glyphs of " + "".join(lost) + " do not lie inside the 24x24 "
                      "cell at offset %d,%d; change ZENHEI in %s" % (ZENHEI["offset"] + (SCRIPT,)))

    asc = "".join(chr(c) for c in range(0x20, 0x7F))
    asc_lines = checked(tool.glyph_lines(asc, UNIFONT["font"], UNIFONT["points"], (8, 16),
                                         english=True), 16)

    sz32 = []
    for source, xoff in SZ32:
        if xoff is None:
            sz32.append(hex_line(art_bytes(source), source.rsplit("/", 1)[1]))
        else:
            if ink_outside(tool, source, DSEG7, (32, 32), (xoff, DSEG7["y"])):
                raise Failure(f"sz32: the glyph of {source!r} does not lie inside the 32x32 "
                              f"cell at x offset {xoff}; change SZ32 in {SCRIPT}")
            line, = tool.glyph_lines(source, DSEG7["font"], DSEG7["points"], (32, 32),
                                     (xoff, DSEG7["y"]), english=True)
            sz32 += checked([line], 128)

    hz16 = checked(tool.glyph_lines("".join(chars16), UNIFONT["font"], UNIFONT["points"],
                                    (16, 16)), 32)
    hz24 = checked(tool.glyph_lines("".join(chars24), ZENHEI["font"], ZENHEI["points"],
                                    (24, 24), ZENHEI["offset"], hinting=ZENHEI["hinting"]), 72)

    out = [
        f"// Glyph tables of the firmware, made by {SCRIPT} with the font tool;",
        "// edit the script or its sources, not this file. UTF-8, compiled with -fexec-charset=GBK.",
        "//   asc16: Unifont 12 pt, cell 8x16, English layout",
        "//   sz32:  DSEG7 Classic 21 pt, cell 32x32, y offset 2; '%' and the degree-Celsius sign from assets/sz32/",
        "//   hz16:  Unifont 12 pt, cell 16x16",
        "//   hz24:  WenQuanYi Zen Hei 18 pt, full hinting, cell 24x24, offset %d,%d"
        % ZENHEI["offset"],
        '#include "font.h"',
        "",
        "const unsigned char asc16[1521] = {",
        *asc_lines,
        "0x00,  // after the last glyph",
        "};",
        "",
        "// 0-9, '.', ':', '%', degree Celsius, '-'",
        "const unsigned char sz32[1921] = {",
        *sz32,
        "0x00,  // after the last glyph",
        "};",
        "",
        "const typFNT_GB162 hz16[] = {",
        *("{%s}," % line for line in hz16),
        "{{0, 0, 0}, {0}},  // blank last entry",
        "};",
        "const unsigned int hz16_entries = sizeof(hz16) / sizeof(hz16[0]);",
        "",
        "const typFNT_GB242 hz24[] = {",
        *("{%s}," % line for line in hz24),
        "{{0, 0, 0}, {0}},  // blank last entry",
        "};",
        "const unsigned int hz24_entries = sizeof(hz24) / sizeof(hz24[0]);",
    ]
    return "\n".join(out) + "\n"


def picture_cpp(tool):
    card = os.path.join(tool.work, "testcard.png")
    subprocess.run([sys.executable, os.path.join(ROOT, "assets/testcard/testcard.py"), card],
                   check=True)
    values = tool.picture(card, "gImage_123")
    if len(values) != 240 * 320:
        raise Failure(f"font picture: {len(values)} pixels where 76800 were expected")
    out = [
        f"// The full-screen picture, made by {SCRIPT} with the font tool from the test card",
        "// of assets/testcard/testcard.py; edit those, not this file. 240 x 320 RGB565 pixels,",
        "// rows from the top, two bytes per pixel, high byte first.",
        '#include "Picture.h"',
        "",
        "const unsigned char gImage_123[153600] = {",
    ]
    for i in range(0, len(values), 8):
        out.append("".join("0x%02X,0x%02X," % (v >> 8, v & 0xFF) for v in values[i:i + 8]))
    out.append("};")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build"),
                    help="configured build folder (default: build)")
    ap.add_argument("--font", help="the font tool (default: BUILD_DIR/bin/font)")
    ap.add_argument("--out-dir", default=os.path.join(ROOT, "firmware/user"),
                    help="where font.cpp and Picture.cpp go (default: firmware/user)")
    a = ap.parse_args()

    exe = a.font or os.path.join(a.build_dir, "bin", "font")
    maker = os.path.join(a.build_dir, "generated", "maker_texts.h")
    try:
        if not os.access(exe, os.X_OK):
            raise Failure(f"no font tool at {exe}: build it first "
                          f"(cmake --build {a.build_dir} --target font)")
        if not os.path.isfile(maker):
            raise Failure(f"no {maker}: configure the build folder first "
                          f"(cmake -S . -B {a.build_dir})")
        texts16, texts24 = demo_texts(maker)
        with tempfile.TemporaryDirectory(prefix="make-assets.") as work:
            tool = Tool(exe, work)
            sources = {"font.cpp": font_cpp(tool, texts16, texts24),
                       "Picture.cpp": picture_cpp(tool)}
    except Failure as e:
        sys.exit(f"make-assets: {e}")
    os.makedirs(a.out_dir, exist_ok=True)
    for name, text in sources.items():
        with open(os.path.join(a.out_dir, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        print(f"make-assets: wrote {os.path.join(a.out_dir, name)}")


if __name__ == "__main__":
    main()
