#!/usr/bin/python3
"""Floods a peer terminal (CuteCom, Debian's package `cutecom`) through a pseudo-terminal the
way sarvik_flood_bench floods Sarvik, so that the two are measured side by side:

  xvfb-run -a bench/peer_flood.py [--megabytes N] [--pieces large|small] [--busy N|cores]

The same 62-character lines with CR LF, written 4 KB at a time or 1 to 64 bytes at a time by a
device process of its own, with N spinning processes beside it. CuteCom runs in a home folder
of its own (its settings name the pseudo-terminal, time stamps on), is connected by a click on
its Open button (the message box that a pseudo-terminal's refused modem lines bring is left
open: CuteCom reads on under it) and records its log to a file by a click on its log box, as
the bench's Sarvik does. Its window must be the only one on the display (a bare Xvfb places it at the top left,
where the two clicks land). Reported: the drain as the device sees it, by when its last write
completed, and CuteCom's CPU seconds per MB (from /proc/PID/stat, until it has gone quiet
after the flood).
"""
import argparse
import os
import pty
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty

OPEN_BUTTON = (50, 43)
LOG_BOX = (206, 640)


def flood_bytes(size):
    out = bytearray()
    line = 0
    while len(out) < size:
        text = str(line).rjust(10, "0")
        while len(text) < 62:
            text += chr(ord("A") + (line + len(text)) % 26)
        out += text.encode() + b"\r\n"
        line += 1
    return bytes(out[:size])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def has_open(pid, path):
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == path:
                return True
        except OSError:
            pass
    return False


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def spin():
    while True:
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--megabytes", type=int, default=64)
    parser.add_argument("--pieces", choices=["large", "small"], default="large")
    parser.add_argument("--busy", default="0")
    args = parser.parse_args()
    busy = os.cpu_count() if args.busy == "cores" else int(args.busy)
    sent = flood_bytes(args.megabytes * 1024 * 1024)
    mb = len(sent) / (1024 * 1024)

    master, slave = pty.openpty()
    tty.setraw(slave)
    slave_path = os.ttyname(slave)
    home = tempfile.mkdtemp(prefix="peer-flood-")
    os.makedirs(f"{home}/.config/CuteCom")
    with open(f"{home}/.config/CuteCom/CuteCom5.conf", "w") as f:
        f.write("[sessions]\n1\\BaudRate=115200\n1\\DataBits=8\n"
                f"1\\Device={slave_path}\n1\\FlowControl=0\n1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n"
                "1\\autoReconnect=false\n1\\name=Default\n1\\showCtrlCharacters=false\n"
                "1\\showTimestamp=true\nsize=1\n")
    env = dict(os.environ, HOME=home)
    peer = subprocess.Popen(["cutecom"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "search", "--sync", "--name", "CuteCom"], check=True, stdout=subprocess.DEVNULL)
    time.sleep(1.5)
    click(*LOG_BOX)
    time.sleep(0.5)
    # A pseudo-terminal refuses the modem lines, which CuteCom tells in a message box; it
    # reads on while the box is open, and closes the port once it is answered.
    click(*OPEN_BUTTON)
    time.sleep(0.5)
    if not has_open(peer.pid, slave_path):
        peer.kill()
        sys.exit("CuteCom did not open the pseudo-terminal")
    os.close(slave)

    spinners = []
    for _ in range(busy):
        child = os.fork()
        if child == 0:
            spin()
        spinners.append(child)
    with open("/proc/loadavg") as f:
        load = f.read().strip()
    print(f"CuteCom, {args.megabytes} MB of 62-character lines with CR LF, time stamps on, log file on; device writes "
          f"{'1 to 64 bytes' if args.pieces == 'small' else '4 KB'} at a time; {busy} spinning processes beside it; "
          f"load average before: {load}")

    cpu_before = cpu_seconds(peer.pid)
    start = time.monotonic()
    writer = os.fork()
    if writer == 0:
        pieces = random.Random(24)
        at = 0
        while at < len(sent):
            n = pieces.randint(1, 64) if args.pieces == "small" else 4096
            at += os.write(master, sent[at:at + n])
        os._exit(0)
    os.waitpid(writer, 0)
    seconds = time.monotonic() - start
    # What the line still holds reaches the window after the last write: counted until the
    # peer has gone quiet.
    last = cpu_seconds(peer.pid)
    while True:
        time.sleep(1.0)
        now = cpu_seconds(peer.pid)
        if now - last < 0.02:
            break
        last = now
    cpu = cpu_seconds(peer.pid) - cpu_before
    for child in spinners:
        os.kill(child, signal.SIGKILL)
    for child in spinners:
        os.waitpid(child, 0)
    with open("/proc/loadavg") as f:
        load = f.read().strip()
    log = f"{home}/cutecom.log"
    logged = os.path.getsize(log) if os.path.exists(log) else 0
    print(f"CuteCom drain by the device's writes {mb / seconds:.2f} MB/s, CPU {cpu / mb:.3f} s per MB, "
          f"log file {logged} of {len(sent)} bytes; load average after: {load}")
    peer.kill()
    peer.wait()
    os.close(master)
    shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
