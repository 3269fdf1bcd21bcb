#!/usr/bin/env bash
# A debugger session as a user types it, in gdb-multiarch's batch mode, against the firmware
# on the virtual kit: break at Lcd_Init, read fac_ms, step over a line, look at the registers,
# stop at a hardware breakpoint, watch the GPIOB register that switches the backlight and stop
# at its write, continue to the run's time limit, detach. Also: the server listens on 127.0.0.1
# only and turns a second debugger away while one is attached. A second session interrupts the
# running target with Ctrl-C (SIGINT to gdb, which sends the interrupt) and kills the run. A third
# run takes one debugger after another: after a detach and after a client that sends a packet
# and hangs up before its reply.
# Usage: gdb_batch_test.sh VKIT ELF WORK_DIR
set -euo pipefail
vkit=$1 elf=$2 dir=$3

if [ ! -f "$elf" ]; then echo "no firmware image at $elf"; exit 77; fi
command -v gdb-multiarch > /dev/null || { echo "gdb-multiarch is missing: run scripts/install-deps.sh"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"

# Starts vkit waiting for a debugger with output in $1; sets pid and port.
start_vkit() {
  : > "$1"  # there before the background run opens it, for the loop below
  "$vkit" run "$elf" --seconds "$2" --gdb 0 > "$1" 2>&1 &
  pid=$!
  trap 'kill $pid 2> /dev/null || true' EXIT
  port=""
  for _ in $(seq 200); do
    port=$(sed -n 's/.*waiting for a debugger on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$1" | head -1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "vkit did not say where it listens:"; cat "$1"; exit 1; }
}

start_vkit "$dir/vkit.out" 1.5

# Listening on the loopback address only: in /proc/net/tcp, local address 0100007F:PORT, state 0A.
hexport=$(printf '%04X' "$port")
grep -q " 0100007F:$hexport 00000000:0000 0A" /proc/net/tcp || { echo "not listening on 127.0.0.1:$port only"; cat /proc/net/tcp; exit 1; }

cat > "$dir/session.gdb" << GDB
set pagination off
set confirm off
target remote 127.0.0.1:$port
info mem
break Lcd_Init
continue
print fac_ms
next
info registers
shell bash -c 'exec 3<> /dev/tcp/127.0.0.1/$port && { read -t 5 -r line <&3; [ \$? -lt 128 ]; }' 2> /dev/null && echo "second debugger: turned away" || echo "second debugger: kept waiting"
print/x *(unsigned int *) 0x40003808
print/x *(unsigned int *) 0x40003808
hbreak Lcd_Clear
continue
delete 2
awatch *(volatile unsigned int *) 0x40010C10 if (*(volatile unsigned int *) 0x40010C0C & 0x200) != 0
continue
info symbol \$pc
print/x *(unsigned int *) 0x40010C0C
monitor png $dir/panel.png
delete
continue
detach
GDB

timeout 300 gdb-multiarch -nx -batch -x "$dir/session.gdb" "$elf" > "$dir/gdb.out" 2>&1 || {
  echo "gdb-multiarch failed:"
  cat "$dir/gdb.out"
  exit 1
}
status=0
wait $pid || status=$?
trap - EXIT

fail() {
  echo "$1"
  echo "---- gdb"
  cat "$dir/gdb.out"
  echo "---- vkit"
  cat "$dir/vkit.out"
  exit 1
}
expect() { grep -qE -- "$1" "$dir/gdb.out" || fail "gdb's output lacks: $1"; }

expect '^[0-9]+ +y[[:space:]]+0x08000000 0x08040000 flash blocksize 0x800 nocache'
expect '^[0-9]+ +y[[:space:]]+0x20000000 0x2000c000 rw nocache'
expect '^Breakpoint 1, .*Lcd_Init'
expect '^\$1 = 9000$'
expect '^[0-9]+[[:space:]]'  # next printed the source line it stopped at
for r in r0 r12 sp lr pc xpsr msp psp; do expect "^$r[[:space:]]+0x"; done
expect '^second debugger: turned away$'
# Reading SPI2 SR twice gives the same value: the debugger's read has no side effect.
sr1=$(sed -n 's/^\$2 = //p' "$dir/gdb.out")
sr2=$(sed -n 's/^\$3 = //p' "$dir/gdb.out")
[ -n "$sr1" ] && [ "$sr1" = "$sr2" ] || fail "SPI2 SR read differently: '$sr1' then '$sr2'"
expect '^Breakpoint 2, .*Lcd_Clear'  # the hardware breakpoint
expect 'Hardware access \(read/write\) watchpoint [0-9]+: \*\(volatile unsigned int \*\) ?0x40010C10'
expect '^main \+ [0-9]+ in section \.text'
expect '^\$4 = 0x[0-9a-f]*[2367abef][0-9a-f]{2}$'  # bit 9 of ODR: the backlight is on
expect 'the panel saved as'
expect 'SIGXCPU'
expect 'time limit'
expect 'Detaching from program|detached'
[ "$(head -c 4 "$dir/panel.png" | tail -c 3)" = "PNG" ] || fail "monitor png wrote no PNG"

[ "$status" -eq 0 ] || fail "vkit exited with $status"
grep -q "ran to its time limit" "$dir/vkit.out" || fail "vkit's summary is missing"

# Ctrl-C while the target runs, then kill: the run ends at once with status 1. The Ctrl-C is a
# SIGINT to gdb a second after its continue, from a timer gdb itself starts just before it.
start_vkit "$dir/vkit2.out" 600  # far longer than the second before the Ctrl-C
timeout 120 gdb-multiarch -nx -batch -ex "target remote 127.0.0.1:$port" \
  -ex 'python import os, signal, threading; threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT)).start()' \
  -ex continue -ex 'info symbol $pc' -ex kill "$elf" > "$dir/gdb2.out" 2>&1 || { cat "$dir/gdb2.out"; exit 1; }
status=0
wait $pid || status=$?
trap - EXIT
grep -q 'Program received signal SIGINT' "$dir/gdb2.out" || { cat "$dir/gdb2.out"; echo "no SIGINT stop"; exit 1; }
[ "$status" -eq 1 ] && grep -q "why: the debugger killed the run" "$dir/vkit2.out" ||
  { cat "$dir/vkit2.out"; echo "vkit exited with $status"; exit 1; }

# Reattaching: a debugger detaches, a raw client asks for the registers and hangs up at once, and
# the next debugger still gets the target (it used to find no listener, or a server spinning).
start_vkit "$dir/vkit3.out" 600
timeout 60 gdb-multiarch -nx -batch -ex "target remote 127.0.0.1:$port" -ex 'print fac_ms' -ex load -ex detach "$elf" \
  > "$dir/gdb3.out" 2>&1 || { cat "$dir/gdb3.out"; exit 1; }
bash -c "exec 3<> /dev/tcp/127.0.0.1/$port && printf '\$g#67' >&3" || { echo "no reattach after a detach"; exit 1; }
timeout 60 gdb-multiarch -nx -batch -ex "target remote 127.0.0.1:$port" -ex 'info symbol $pc' -ex kill "$elf" \
  > "$dir/gdb4.out" 2>&1 || { cat "$dir/gdb4.out"; cat "$dir/vkit3.out"; exit 1; }
status=0
wait $pid || status=$?
trap - EXIT
grep -q 'Start address 0x0*8' "$dir/gdb3.out" || { cat "$dir/gdb3.out"; echo "load into flash failed"; exit 1; }
grep -q 'in section .text' "$dir/gdb4.out" || { cat "$dir/gdb4.out"; cat "$dir/vkit3.out"; echo "no third debugger"; exit 1; }
[ "$(grep -c 'debugger connected' "$dir/vkit3.out")" -eq 3 ] && [ "$status" -eq 1 ] ||
  { cat "$dir/vkit3.out"; echo "vkit exited with $status"; exit 1; }
echo "gdb session: all checks passed"
