#!/usr/bin/env python3
"""The README's debugging examples, run as a user would type them, so that the README fails a
test when it drifts from what the kit does.

- The debugger session: every "(gdb) ..." line of its console block goes to gdb-multiarch in
  batch mode against `vkit run IMAGE --gdb PORT`; every other line the block shows after the
  gdb command (but "...") must come out of gdb, in order, with spaces evened out and the source
  folder's path left out.
- The waveform: the README's commands that find the span of Lcd_Init's first commands from the
  trace are run, and the span they give decodes to the trace's first eight bytes, whole.

Usage: readme_debugging_test.py VKIT IMAGE README WORK_DIR"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time


def fail(msg):
    print("README drifted: " + msg)
    sys.exit(1)


def blocks(readme, lang):
    return re.findall(r"```" + lang + r"\n(.*?)```", readme, re.S)


def norm(line):
    return " ".join(line.split())


def debugger_session(vkit, image, readme, work, source_root):
    block = next((b for b in blocks(readme, "console") if "(gdb)" in b), None)
    if block is None:
        fail("no console block with a (gdb) session")
    lines = block.splitlines()
    start = next(i for i, l in enumerate(lines) if l.startswith("$ gdb-multiarch"))
    commands, expected = [], []
    for line in lines[start + 1:]:
        if line.startswith("(gdb) "):
            commands.append(line[len("(gdb) "):])
        elif line.strip() and line.strip() != "...":
            expected.append(norm(line))
    out = subprocess.Popen([vkit, "run", image, "--gdb", "0"], cwd=work, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
    try:
        first = out.stdout.readline()
        m = re.search(r"127\.0\.0\.1:(\d+)", first)
        if not m:
            fail("vkit did not say where it listens: " + first)
        script = os.path.join(work, "session.gdb")
        with open(script, "w") as f:
            f.write("set pagination off\nset confirm off\nset width 0\n")
            f.write("target remote :%s\n" % m.group(1))
            f.write("\n".join(commands) + "\n")
        gdb = subprocess.run(["gdb-multiarch", "-nx", "-batch", "-x", script, image], cwd=work,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=400)
        # The README's user works in /home/you/tarnwick, the firmware built from sources there.
        text = gdb.stdout.replace(work.rstrip("/"), "/home/you/tarnwick").replace(source_root.rstrip("/") + "/", "")
        got = [norm(l) for l in text.splitlines()]
        at = 0
        for want in expected:
            while at < len(got) and want not in got[at]:
                at += 1
            if at == len(got):
                fail("the debugger session does not print, in its place:\n  %s\n---- gdb printed\n%s" % (want, text))
            at += 1
        if not os.path.isfile(os.path.join(work, "panel.png")):
            fail("monitor png panel.png wrote no panel.png")
    finally:
        if out.poll() is None:
            out.send_signal(signal.SIGTERM)
        out.wait(timeout=30)
    print("debugger session: %d commands, %d lines as the README shows them" % (len(commands), len(expected)))


def waveform_span(vkit, image, readme, work):
    sh = next((b for b in blocks(readme, "sh") if "--vcd-from" in b and "bus.txt" in b), None)
    if sh is None:
        fail("no shell block that finds the waveform's span from the trace")
    os.makedirs(os.path.join(work, "out"), exist_ok=True)
    env = dict(os.environ)
    script = sh.replace("build/bin/vkit", vkit).replace("build/firmware/tarnwick.elf", image)
    r = subprocess.run(["bash", "-eo", "pipefail", "-c", script], cwd=work, env=env, capture_output=True,
                       text=True, timeout=300)
    if r.returncode != 0:
        fail("the waveform commands failed:\n" + r.stdout + r.stderr)
    vcds = [f for f in os.listdir(os.path.join(work, "out")) if f.endswith(".vcd")]
    if not vcds:
        fail("the waveform commands wrote no .vcd in out/")
    got = spi_bytes(os.path.join(work, "out", vcds[0]))
    with open(os.path.join(work, "out", "bus.txt")) as f:
        trace = [line.split() for line in f if line.strip()]
    # What the README says the span holds: the first command, its five data bytes, the next
    # command and its first data byte, whole, and nothing else.
    want = [(kind, int(value, 16)) for _, kind, value in trace[:8]]
    if got != want:
        fail("the span the README finds decodes to %s, not the trace's first eight bytes %s" %
             (" ".join("%s %02X" % b for b in got), " ".join("%s %02X" % b for b in want)))
    print("waveform span: %s" % " ".join("%s %02X" % b for b in got))


def spi_bytes(path):
    """The bytes on the panel's wires of one of our VCDs, as SPI mode 3 reads them (MOSI taken at
    each rising SCK edge, most significant bit first), each marked C or D by RS as its last bit
    is taken; a byte cut short by the end of the span counts as a byte of its own."""
    ids, level, out, bits, value = {}, {}, [], 0, 0
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("$var"):
                ident, name = line.split()[3:5]
                ids[ident] = name
            elif line[:1] in ("0", "1") and line[1:] in ids:
                name, v = ids[line[1:]], line[0] == "1"
                if name == "SCK" and v and level.get("SCK") is False:
                    value, bits = (value << 1) | int(level.get("MOSI", False)), bits + 1
                    if bits == 8:
                        out.append(("D" if level.get("RS") else "C", value))
                        value, bits = 0, 0
                level[name] = v
    if bits:
        out.append(("?", value))
    return out

def main():
    vkit, image, readme_path, work = sys.argv[1:5]
    if not os.path.isfile(image):
        print("no firmware image at " + image)
        return 77
    if shutil.which("gdb-multiarch") is None:
        print("gdb-multiarch is missing: run scripts/install-deps.sh")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    readme = open(readme_path).read()
    source_root = os.path.dirname(os.path.abspath(readme_path))
    debugger_session(vkit, image, readme, work, source_root)
    waveform_span(vkit, image, readme, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
