#!/usr/bin/env python3
"""The waveform against the bus trace: sigrok-cli reads the VCD of the panel wires, decodes it
with its SPI decoder (mode 3, MSB first) and must give exactly the bytes that --trace lists for
the same span, Lcd_Init and the first full-panel clear; reading the VCD raises no warning.

Usage: vcd_decode_test.py VKIT ELF WORK_DIR"""
import os
import shutil
import subprocess
import sys

SKIP = 77
PANEL_BYTES = 240 * 320 * 2


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"failed ({r.returncode}): {' '.join(cmd)}\n{r.stdout}{r.stderr}")
    return r


def read_trace(path):
    """(time in us, 'C' or 'D', byte) per line."""
    rows = []
    with open(path) as f:
        for line in f:
            t, kind, byte = line.split()[:3]
            rows.append((float(t), kind, int(byte, 16)))
    return rows


def end_of_first_clear(rows):
    """A time in us between the last byte of the first full-panel clear and the byte after it."""
    for i, (_, kind, byte) in enumerate(rows):
        if kind == "C" and byte == 0x2C:
            last = i + PANEL_BYTES
            if last + 1 < len(rows) and all(k == "D" for _, k, _ in rows[i + 1 : last + 1]):
                return (rows[last][0] + rows[last + 1][0]) / 2
    sys.exit("the trace holds no full-panel clear")


def main():
    vkit, elf, work = sys.argv[1:4]
    if not os.path.exists(elf):
        print(f"no firmware image at {elf}")
        return SKIP
    if not shutil.which("sigrok-cli"):
        sys.exit("sigrok-cli is missing: run scripts/install-deps.sh")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    first = os.path.join(work, "first.txt")
    run([vkit, "run", elf, "--seconds", "1", "--trace", first])
    span_ms = end_of_first_clear(read_trace(first)) / 1000

    trace = os.path.join(work, "trace.txt")
    vcd = os.path.join(work, "wires.vcd")
    run([vkit, "run", elf, "--seconds", "1", "--trace", trace, "--vcd", vcd, "--vcd-to", f"{span_ms:.6f}"])
    expected = [b for t, _, b in read_trace(trace) if t < span_ms * 1000]

    decoded = run(["sigrok-cli", "-i", vcd, "-I", "vcd:compress=2000",
                   "-P", "spi:clk=SCK:mosi=MOSI:miso=MISO:cs=CS:cpol=1:cpha=1:bitorder=msb-first:wordsize=8",
                   "-A", "spi=mosi-data"])
    if decoded.stderr.strip():
        sys.exit(f"sigrok-cli warned while reading the VCD:\n{decoded.stderr}")
    got = [int(line.split(":")[1], 16) for line in decoded.stdout.splitlines() if line.startswith("spi-1:")]

    if len(expected) < PANEL_BYTES:
        sys.exit(f"the span holds only {len(expected)} bytes")
    if got != expected:
        first_diff = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
        sys.exit(f"decoded {len(got)} bytes, the trace has {len(expected)}; first difference at byte {first_diff}: "
                 f"{got[first_diff:first_diff + 8]} against {expected[first_diff:first_diff + 8]}")

    if shutil.which("vcd2fst"):
        fst = run(["vcd2fst", vcd, os.path.join(work, "wires.fst")])
        if "warn" in (fst.stdout + fst.stderr).lower():
            sys.exit(f"vcd2fst warned:\n{fst.stdout}{fst.stderr}")
    print(f"waveform: {len(got)} bytes decoded by sigrok-cli, the same as the trace, up to {span_ms:.3f} ms")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
