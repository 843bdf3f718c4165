#!/usr/bin/env python3
# The other side of sarvik_runner_bench's comparison: the same checks written as a pexpect
# script over pyserial, played against the same device. For n = 1..STEPS it sends "AT<n>"
# CR and waits for "OK<n>", at most TIMEOUT seconds each; on the last it prints
# "PASSED <STEPS>" and exits 0, otherwise it says which step failed and exits 1.
#
#   python3 bench/pexpect_steps.py PORT STEPS [TIMEOUT]
#
# Debian: apt-get install python3-pexpect python3-serial (the bench alone needs them).
import sys

import pexpect
import pexpect.fdpexpect
import serial


def main():
    if len(sys.argv) not in (3, 4):
        sys.stderr.write("usage: pexpect_steps.py PORT STEPS [TIMEOUT]\n")
        return 2
    port, steps = sys.argv[1], int(sys.argv[2])
    timeout = float(sys.argv[3]) if len(sys.argv) == 4 else 1.0
    with serial.Serial(port, 115200, timeout=0) as line:
        device = pexpect.fdpexpect.fdspawn(line.fileno(), timeout=timeout)
        for n in range(1, steps + 1):
            line.write(b"AT%d\r" % n)
            try:
                device.expect_exact(b"OK%d" % n)
            except (pexpect.TIMEOUT, pexpect.EOF):
                sys.stderr.write("FAILED at step %d\n" % n)
                return 1
    print("PASSED %d" % steps)
    return 0


if __name__ == "__main__":
    sys.exit(main())
