"""Timing shared by the benchmark scripts in this folder: one run of a
command, and alternating pairs of runs of two commands, the first of each
pair taking turns, so that whatever else a shared machine does weighs on
both alike. The scripts put this folder on PYTHONPATH."""
import os
import statistics
import subprocess
import sys
import time


def scheduling_prefix(realtime):
    """chrt -f 1 ahead of every timed command when real-time priority is asked."""
    return ["chrt", "-f", "1"] if realtime else []


def timed(command, prefix=(), before=None, after=None):
    """Wall seconds, processor seconds (user + system) and peak resident kB of
    one run. `before` runs untimed ahead of it (a sync, a dropped cache) and
    `after` behind it (removing an output); a failed run ends the script."""
    if before:
        before()
    start = time.perf_counter()
    child = subprocess.Popen(list(prefix) + command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if after:
        after()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("bench: %s failed" % " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def alternate(run_a, run_b, count):
    """`count` pairs of run_a() and run_b(), the first of each pair taking turns."""
    runs_a, runs_b = [], []
    for i in range(count):
        if i % 2 == 0:
            runs_a.append(run_a())
            runs_b.append(run_b())
        else:
            runs_b.append(run_b())
            runs_a.append(run_a())
    return runs_a, runs_b


def rotate(runners, count):
    """`count` rounds of every runner, the order turning by one each round, so
    that each runner goes first as often as the others; a list of runs each."""
    runs = [[] for _ in runners]
    for i in range(count):
        for k in range(len(runners)):
            j = (i + k) % len(runners)
            runs[j].append(runners[j]())
    return runs


def median(runs, field=0):
    """The median of one field (0 wall, 1 processor, 2 peak kB) over runs."""
    return statistics.median(r[field] for r in runs)


def median_ratio(top, bottom, field=0):
    """The median of the pairs' ratios top / bottom."""
    return statistics.median(t[field] / b[field] for t, b in zip(top, bottom) if b[field] > 0)
