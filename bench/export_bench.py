"""Large export: the save command against curl -o followed by an fsync.

The command runs in a small driver program that links the client's export
code and accepts the save dialog at once; its time runs from that acceptance
to the command's answer. curl's time runs from its exec to the end of the
fsync of the file it wrote.
"""

import os
import subprocess
import time

from desktop import stop

GIB = 1 << 30
# Room left free on the disk besides the largest export.
DISK_RESERVE = 2 * GIB


class Stand:
    """One stand-in for all export runs."""

    def __init__(self, tools, env):
        self.process = subprocess.Popen([tools.standin], env=dict(env, QUARN_BIND="127.0.0.1:0"),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        first = self.process.stdout.readline().decode()
        if "listening on " not in first:
            stop(self.process)
            raise RuntimeError(f"stand-in did not start: {first!r}")
        self.base = first.split("listening on ", 1)[1].strip().rstrip("/")
        # Its request lines are not read: send them nowhere rather than fill the pipe.
        self.drain = subprocess.Popen(["cat"], stdin=self.process.stdout, stdout=subprocess.DEVNULL)
        self.process.stdout.close()

    def close(self):
        stop(self.process)
        self.drain.wait(10)


def fitting_size(directory, wanted):
    """The export size to use: `wanted`, halved until one copy and the reserve fit the free disk."""
    stat = os.statvfs(directory)
    free = stat.f_bavail * stat.f_frsize
    size = wanted
    while size > 1 << 20 and size + DISK_RESERVE > free:
        size //= 2
    return size, free


def run_command(tools, url, dest):
    done = subprocess.run([tools.export_driver, url, dest], capture_output=True, text=True, timeout=1800)
    if done.returncode != 0:
        raise RuntimeError(f"export driver failed: {done.stderr.strip()}")
    millis, growth_kib = done.stdout.split()
    return {"time": float(millis) / 1000, "growth_kib": int(growth_kib)}


def run_curl(url, dest):
    started = time.monotonic()
    subprocess.run(["curl", "-sS", "-o", dest, url], check=True, timeout=1800)
    fd = os.open(dest, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    return {"time": time.monotonic() - started}


def check_file(path, size):
    if os.path.getsize(path) != size:
        raise RuntimeError(f"{path} has {os.path.getsize(path)} bytes, not {size}")
    with open(path, "rb") as file:
        head = file.read(4096)
    if head != bytes(i % 256 for i in range(len(head))):
        raise RuntimeError(f"{path} does not hold the export's bytes")
