#!/usr/bin/env python3
"""Runs the commands a README section quotes, as a user would type them in the source folder.

Usage: readme_commands.py README SECTION BUILD_DIR SCRATCH_DIR

Every line of the section's ```sh blocks is run from the README's folder with `build/` taken as
BUILD_DIR and `out/` as SCRATCH_DIR (so nothing is written into the sources); each must exit
with status 0. Lines that open a window or a pseudo-terminal are left out: they wait for a
person. Exits 1 naming the first command that failed, with what it printed.
"""
import os
import re
import subprocess
import sys


def section_commands(text, title):
    start = text.find("\n## " + title + "\n")
    if start < 0:
        sys.exit(f"readme_commands: no section '## {title}'")
    end = text.find("\n## ", start + 1)
    body = text[start : end if end > 0 else len(text)]
    commands = []
    for block in re.findall(r"```sh\n(.*?)```", body, re.S):
        joined = block.replace("\\\n", " ")
        for line in joined.splitlines():
            line = line.split(" #", 1)[0].strip()
            if line and "--window" not in line and " pty" not in line:
                commands.append(line)
    return commands


def main():
    readme, title, build, scratch = sys.argv[1:5]
    root = os.path.dirname(os.path.abspath(readme))
    os.makedirs(scratch, exist_ok=True)
    with open(readme, encoding="utf-8") as f:
        commands = section_commands(f.read(), title)
    if not commands:
        sys.exit(f"readme_commands: the section '{title}' quotes no command")
    build = os.path.abspath(build)
    scratch = os.path.abspath(scratch)
    for command in commands:
        run = command.replace("$PWD/build/", build + "/").replace("$PWD/out/", scratch + "/")
        run = re.sub(r"(?<![\w/.$-])build/", build + "/", run)
        run = re.sub(r"(?<![\w/.$-])out/", scratch + "/", run)
        done = subprocess.run(run, shell=True, cwd=root, capture_output=True, text=True, timeout=300)
        print(f"$ {command}\n  (ran: {run})\n  status {done.returncode}")
        if done.returncode != 0:
            print(done.stdout + done.stderr)
            sys.exit(f"readme_commands: '{command}' exited with status {done.returncode}")
    print(f"readme_commands: {len(commands)} commands of '{title}' ran")


if __name__ == "__main__":
    main()
