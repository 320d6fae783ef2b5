"""Start-up, memory and shutdown: the client against the bare window.

One run of a program: a fresh desktop session; exec; the page's own load
report (its request for /api/v1/page-loaded, as the stand-in prints it) ends
the start-up time; after a short settle the peak resident memory (VmHWM) of
the UI process and of its WebKit web and network processes; then a close
request to the window, and the time until the program has exited.
"""

import subprocess
import time

from desktop import DesktopSession, LineWatcher, alive, descendants, status_kib, stop, webkit_helpers
from flood_bench import stdout_records, epoch_ms

PAGE_LOADED = "request: GET /api/v1/page-loaded"
SETTLE_S = 1.0


def _memory(pid):
    figures = {"ui": status_kib(pid, "VmHWM")}
    for kind, helper in webkit_helpers(pid).items():
        figures[kind] = status_kib(helper, "VmHWM")
    return figures


def _close_and_time(session, tools, title, process):
    window = session.window(title)
    started = time.monotonic()
    subprocess.run([tools.close_window, window], env=session.env, check=True, timeout=30)
    process.wait(60)
    return time.monotonic() - started


def _service_marks(log_path):
    """Milliseconds between the service's "listening" line, its health answer, its answer for the
    page and the page's load report, from the client log's records of the service's output."""
    marks = {}
    for stamp, text in stdout_records(log_path):
        for name, start in (("listening", b"quarn stand-in listening"), ("health", b"request: GET /api/v1/health"),
                            ("page", b"request: GET / "), ("loaded", PAGE_LOADED.encode())):
            if text.startswith(start):
                marks.setdefault(name, epoch_ms(stamp))
    return {"listen_to_health_ms": marks["health"] - marks["listening"],
            "health_to_page_ms": marks["page"] - marks["health"],
            "page_to_loaded_ms": marks["loaded"] - marks["page"]}


def run_client(tools, listen_delay_ms=0):
    """One run of the client, with the stand-in it starts itself (listening after `listen_delay_ms`)."""
    with DesktopSession() as session:
        env = dict(session.env, SHELL="/bin/sh")
        if listen_delay_ms:
            env["STANDIN_LISTEN_DELAY_MS"] = str(listen_delay_ms)
        started = time.monotonic()
        process = subprocess.Popen([tools.client], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            watcher = LineWatcher(process.stderr, PAGE_LOADED)
            startup = watcher.wait(120) - started
            time.sleep(SETTLE_S)
            memory = _memory(process.pid)
            services = [pid for pid, comm in descendants(process.pid).items() if comm == "quarn"]
            shutdown = _close_and_time(session, tools, "Quarn", process)
            left = [pid for pid in services if alive(pid)]
            if left:
                raise RuntimeError(f"the service outlived the client: {left}")
        finally:
            stop(process, timeout=30)
        marks = _service_marks(session.path("quarn", "logs", "client.log"))
        return {"startup": startup, "memory": memory, "shutdown": shutdown, "services": len(services), **marks}


def run_bare(tools, sandbox=True):
    """One run of the bare window, on a stand-in started (and ready) beforehand; its web process
    sandboxed as the client's is, unless `sandbox` is false."""
    with DesktopSession() as session:
        service = subprocess.Popen([tools.standin], env=dict(session.env, QUARN_BIND="127.0.0.1:0"),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        process = None
        try:
            first = service.stdout.readline().decode()
            if "listening on " not in first:
                raise RuntimeError(f"stand-in did not start: {first!r}")
            url = first.split("listening on ", 1)[1].strip()
            watcher = LineWatcher(service.stdout, PAGE_LOADED)
            started = time.monotonic()
            argv = [tools.bare_window] + (["--sandbox"] if sandbox else []) + [url]
            process = subprocess.Popen(argv, env=session.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            startup = watcher.wait(120) - started
            time.sleep(SETTLE_S)
            memory = _memory(process.pid)
            shutdown = _close_and_time(session, tools, "Bare", process)
        finally:
            stop(process, timeout=30)
            stop(service)
        return {"startup": startup, "memory": memory, "shutdown": shutdown}
