"""Output flood: the client's relay against the reference relay.

The stand-in writes N lines of 100 bytes as fast as they are read. The rate is
N over the time between the log records of the first flood line and of the
stand-in's "flood finished" line, both stamped by the program under test with
the same clock format, so both programs are timed the same way. Every run is
checked: each flood line exactly once, whole and in order, in the log and in
the echo.
"""

import calendar
import os
import re
import subprocess
import time

from desktop import DesktopSession, status_kib, stop

FLOOD_RECORD = re.compile(rb"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) info  sidecar\.stdout (.*)$")
FILLER = b"x" * (99 - len(b"quarn flood 000000000001 "))


def epoch_ms(stamp):
    whole, millis = stamp.decode().split(".")
    return calendar.timegm(time.strptime(whole, "%Y-%m-%d %H:%M:%S")) * 1000 + int(millis)


def _expected(number):
    return b"quarn flood %012d " % number + FILLER


def stdout_records(path):
    """(time stamp, text) of every record of the service's standard output in a log."""
    with open(path, "rb") as log:
        for raw in log:
            match = FLOOD_RECORD.match(raw.rstrip(b"\n"))
            if match:
                yield match.group(1), match.group(2)


def check_log(path, lines):
    """(first_ms, finished_ms) of the flood in a log; raises on a lost, split or reordered line."""
    first_ms = finished_ms = None
    number = 0
    finished = b"flood finished: %d lines" % lines
    for stamp, text in stdout_records(path):
        if text.startswith(b"quarn flood "):
            number += 1
            if text != _expected(number):
                raise RuntimeError(f"{path}: flood line {number} is wrong: {text[:40]!r}")
            if number == 1:
                first_ms = epoch_ms(stamp)
        elif text == finished:
            finished_ms = epoch_ms(stamp)
    if number != lines or finished_ms is None:
        raise RuntimeError(f"{path}: {number} of {lines} flood lines, finished line seen: {finished_ms is not None}")
    return first_ms, finished_ms


def check_echo(path, lines):
    number = 0
    with open(path, "rb") as echo:
        for raw in echo:
            if raw.startswith(b"[quarn] quarn flood "):
                number += 1
                if raw[8:].rstrip(b"\n") != _expected(number):
                    raise RuntimeError(f"{path}: echo of flood line {number} is wrong")
    if number != lines:
        raise RuntimeError(f"{path}: {number} of {lines} flood lines echoed")


def _tail_has(path, needle):
    try:
        with open(path, "rb") as file:
            file.seek(0, os.SEEK_END)
            file.seek(max(0, file.tell() - 4096))
            return needle in file.read()
    except FileNotFoundError:
        return False


def _wait_for_finish(path, lines, timeout, on_poll=lambda: None):
    needle = b"flood finished: %d lines" % lines
    deadline = time.monotonic() + timeout
    while not _tail_has(path, needle):
        if time.monotonic() > deadline:
            raise RuntimeError(f"the flood did not reach {path} within {timeout} s")
        on_poll()
        time.sleep(0.05)


def _probe_worst_ms(path, first_ms, finished_ms):
    """Largest main-loop timer delay reported for a second overlapping the flood."""
    worst = 0
    with open(path) as probe:
        for line in probe:
            end_ms, worst_us = map(int, line.split())
            if end_ms >= first_ms and end_ms - 1000 <= finished_ms:
                worst = max(worst, worst_us)
    return worst / 1000


def run_client(tools, lines, timeout, delay_ms):
    """One flood through the client; the flood starts `delay_ms` after the service listens,
    which must be after the page has loaded."""
    with DesktopSession() as session:
        stderr_path, probe_path = session.path("client-stderr.txt"), session.path("probe.txt")
        log_path = session.path("quarn", "logs", "client.log")
        env = dict(session.env, SHELL="/bin/sh", STANDIN_FLOOD_LINES=str(lines),
                   STANDIN_FLOOD_DELAY_MS=str(delay_ms), QUARN_MAIN_LOOP_PROBE=probe_path)
        started = time.monotonic()
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen([tools.probe_client], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            deadline = time.monotonic() + 120
            while not _tail_has(stderr_path, b"GET /api/v1/page-loaded"):
                if time.monotonic() > deadline or process.poll() is not None:
                    raise RuntimeError("the client's page did not load")
                time.sleep(0.02)
            loaded_s = time.monotonic() - started
            if _tail_has(log_path, b"quarn flood 000000000001"):
                raise RuntimeError("the flood began before the page had loaded; raise the delay")
            baseline = status_kib(process.pid, "VmRSS")
            peak_before = status_kib(process.pid, "VmHWM")
            polled = [baseline]
            _wait_for_finish(log_path, lines, timeout,
                             lambda: polled.append(status_kib(process.pid, "VmRSS") or 0))
            peak_after = status_kib(process.pid, "VmHWM")
            # The last probe report must cover the end of the flood.
            time.sleep(1.1)
            window = session.window("Quarn")
            subprocess.run([tools.close_window, window], env=session.env, check=True, timeout=30)
            process.wait(60)
        finally:
            stop(process, timeout=30)
        first_ms, finished_ms = check_log(log_path, lines)
        check_echo(stderr_path, lines)
        peak = peak_after if peak_after > peak_before else max(polled)
        return {"rate": lines * 1000 / max(1, finished_ms - first_ms), "growth_kib": peak - baseline,
                "delay_ms": _probe_worst_ms(probe_path, first_ms, finished_ms), "loaded_s": loaded_s}


def run_reference(tools, lines, timeout):
    with DesktopSession() as session:
        log_path, echo_path = session.path("reference.log"), session.path("reference-echo.txt")
        env = dict(session.env, QUARN_BIND="127.0.0.1:0", STANDIN_FLOOD_LINES=str(lines))
        service = subprocess.Popen([tools.standin], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        reference = subprocess.Popen([tools.flood_reference, log_path, echo_path], stdin=service.stdout,
                                     stdout=subprocess.DEVNULL)
        service.stdout.close()
        try:
            _wait_for_finish(log_path, lines, timeout)
        finally:
            stop(service)
            reference.wait(30)
        first_ms, finished_ms = check_log(log_path, lines)
        check_echo(echo_path, lines)
        return {"rate": lines * 1000 / max(1, finished_ms - first_ms)}



def _count_long_line(path, size):
    """Bytes of the long line in a log: every piece is a record of its own; raises when any is lost."""
    counted = 0
    pieces = 0
    finished = False
    for _, text in stdout_records(path):
        if text == b"flood finished: %d bytes" % size:
            finished = True
        elif b"x" in text:
            # The stand-in's other lines (requests) hold no "x".
            if len(text) > 2**20:
                raise RuntimeError(f"{path}: a piece of {len(text)} bytes")
            counted += text.count(b"x")
            pieces += 1
    if counted != size or not finished:
        raise RuntimeError(f"{path}: {counted} of {size} bytes of the long line, finished line seen: {finished}")
    return pieces


def run_client_long_line(tools, size, timeout, delay_ms):
    """One line of `size` bytes without a line feed through the client: its RSS growth.
    The echo goes to /dev/null, so the page's load is read from the client log."""
    with DesktopSession() as session:
        log_path = session.path("quarn", "logs", "client.log")
        env = dict(session.env, SHELL="/bin/sh", STANDIN_FLOOD_UNTERMINATED_BYTES=str(size),
                   STANDIN_FLOOD_DELAY_MS=str(delay_ms))
        process = subprocess.Popen([tools.probe_client], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 120
            while not _tail_has(log_path, b"GET /api/v1/page-loaded"):
                if time.monotonic() > deadline or process.poll() is not None:
                    raise RuntimeError("the client's page did not load")
                time.sleep(0.02)
            if _tail_has(log_path, b"xxxxxxxx"):
                raise RuntimeError("the long line began before the page had loaded; raise the delay")
            baseline = status_kib(process.pid, "VmRSS")
            peak_before = status_kib(process.pid, "VmHWM")
            polled = [baseline]
            started = time.monotonic()
            needle = b"flood finished: %d bytes" % size
            while not _tail_has(log_path, needle):
                if time.monotonic() - started > timeout:
                    raise RuntimeError(f"the long line did not reach {log_path} within {timeout} s")
                polled.append(status_kib(process.pid, "VmRSS") or 0)
                time.sleep(0.05)
            seconds = time.monotonic() - started
            peak_after = status_kib(process.pid, "VmHWM")
            window = session.window("Quarn")
            subprocess.run([tools.close_window, window], env=session.env, check=True, timeout=30)
            process.wait(60)
        finally:
            stop(process, timeout=30)
        pieces = _count_long_line(log_path, size)
        peak = peak_after if peak_after > peak_before else max(polled)
        return {"growth_kib": peak - baseline, "pieces": pieces, "seconds": seconds}
