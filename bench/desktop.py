"""A private desktop session per run, and what the benchmarks read from /proc."""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time


def _start_reporting(argv):
    """Starts a helper that writes its first line to its standard output; returns (process, line)."""
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    line = b""
    deadline = time.monotonic() + 30
    fd = process.stdout.fileno()
    while not line.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                break
            line += chunk
    process.stdout.close()
    if not line.strip():
        stop(process)
        raise RuntimeError(f"could not start {argv[0]}")
    return process, line.decode().strip()


def stop(process, sig=signal.SIGTERM, timeout=10):
    """Ends a process this harness started, by its PID, and reaps it."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(sig)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class DesktopSession:
    """An Xvfb display, a session bus of its own and a fresh HOME."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="quarn-bench-")
        self.xvfb = self.bus = None
        try:
            dirs = {name: os.path.join(self.home, sub) for name, sub in
                    (("XDG_CONFIG_HOME", ".config"), ("XDG_DATA_HOME", ".local/share"),
                     ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "runtime"))}
            for path in dirs.values():
                os.makedirs(path, exist_ok=True)
            os.chmod(dirs["XDG_RUNTIME_DIR"], 0o700)
            self.xvfb, number = _start_reporting(
                ["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"])
            self.bus, address = _start_reporting(
                ["dbus-daemon", "--session", "--nofork", "--print-address=1"])
        except BaseException:
            self.close()
            raise
        self.env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        self.env.update(dirs)
        self.env.update({"HOME": self.home, "DISPLAY": f":{number}", "DBUS_SESSION_BUS_ADDRESS": address,
                         "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "TZ": "UTC",
                         "QUARN_WORKDIR": os.path.join(self.home, "quarn")})

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def window(self, title, timeout=60):
        """The id of the visible window titled `title`, waiting up to `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                   env=self.env, capture_output=True, text=True, timeout=30)
            ids = found.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.05)
        raise RuntimeError(f"no window titled {title}")

    def close(self):
        stop(self.bus)
        stop(self.xvfb)
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class LineWatcher:
    """Reads a pipe on a thread of its own and notes when a line containing
    `needle` first arrives (time.monotonic()). Lines are kept when `keep`."""

    def __init__(self, stream, needle, keep=False):
        self.stream, self.needle, self.keep = stream, needle, keep
        self.seen_at = None
        self.lines = []
        self.event = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        for raw in iter(self.stream.readline, b""):
            line = raw.decode("utf-8", "replace")
            if self.keep:
                self.lines.append(line)
            if self.seen_at is None and self.needle in line:
                self.seen_at = time.monotonic()
                self.event.set()

    def wait(self, timeout):
        if not self.event.wait(timeout):
            raise RuntimeError(f"timed out waiting for {self.needle!r}")
        return self.seen_at


def status_kib(pid, field):
    """A VmRSS/VmHWM figure of a live process in KiB, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None


def descendants(pid):
    """{pid: comm} of every live descendant of `pid`."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        comm = text[text.index("(") + 1:text.rindex(")")]
        parents[int(entry)] = int(text[text.rindex(")") + 2:].split()[1])
        names[int(entry)] = comm
    found, frontier = {}, [pid]
    while frontier:
        parent = frontier.pop()
        for child, ppid in parents.items():
            if ppid == parent and child not in found:
                found[child] = names[child]
                frontier.append(child)
    return found


def webkit_helpers(pid):
    """The web and network processes below `pid`: {"web": pid, "network": pid}."""
    helpers = {}
    for child, comm in descendants(pid).items():
        if comm.startswith("WebKitWebProces"):
            helpers.setdefault("web", child)
        elif comm.startswith("WebKitNetworkP"):
            helpers.setdefault("network", child)
    return helpers


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False
