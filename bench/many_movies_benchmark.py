#!/usr/bin/env python3
"""Folders of movies converted by tavrelin-cli against `cp -r` of the same
folder, each ending with everything on disk (syncfs of the output's file
system inside the timed interval).

Rows: 500 and 5,000 small movies (2 s 640x360, ~440 KB each), 50 movies of
~20 MB, one movie of ~1 GB. Each row warm (sources in the page cache) and,
with --cold (root: the page cache is dropped before every timed run), cold.
Contenders take turns within each round; the figure is the median of --runs
timed runs after one untimed warm-up, with the converter's peak RSS.
--baseline adds another build of tavrelin-cli (say, the one before a change)
as a third contender.

Uses the input makers and the timing of run_benchmarks.py beside it.
"""

import argparse
import json
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_benchmarks as rb  # noqa: E402


def outputs_check(folder, count):
    def check():
        found = len(list(Path(folder).glob("*.mp4"))) if Path(folder).is_dir() else 0
        return None if found == count else f"{found} of {count} outputs in {folder}"
    return check


def make_row_inputs(inputs, rows):
    inputs.mkdir(parents=True, exist_ok=True)
    made = {}
    for name, count, size in rows:
        folder = inputs / name
        stamp = inputs / f"{name}.made"
        recipe = {"version": 1, "count": count, "size": size}
        if stamp.exists() and json.loads(stamp.read_text()) == recipe:
            rb.log(f"Inputs: reusing {name}")
            made[name] = folder
            continue
        shutil.rmtree(folder, ignore_errors=True)
        stamp.unlink(missing_ok=True)
        started = time.perf_counter()
        work = inputs / f"{name}.work"
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir()
        if size == "small":
            many = rb.make_many_movies(work, count)
            many.rename(folder)
        else:
            movie = rb.make_big_movie(work, size)
            folder.mkdir()
            for i in range(count):
                shutil.copyfile(movie, folder / f"clip_{i:04d}.mov")
        shutil.rmtree(work, ignore_errors=True)
        stamp.write_text(json.dumps(recipe))
        rb.log(f"Inputs: {name} made in {time.perf_counter() - started:.0f} s")
        made[name] = folder
    return made


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--cli", required=True, help="tavrelin-cli to measure")
    p.add_argument("--baseline", help="another tavrelin-cli to measure beside it")
    p.add_argument("--scratch", default=str(Path(tempfile.gettempdir()) / "tavrelin-many-bench"))
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--rows", default="500,5000,20mb,1gb", help="which rows, comma-separated")
    p.add_argument("--cold", action="store_true", help="also cold (needs root)")
    p.add_argument("--cold-rows", default="500,20mb", help="rows also run cold with --cold")
    p.add_argument("--baseline-rows", default="500,20mb,1gb", help="rows the baseline runs in")
    a = p.parse_args()

    all_rows = {
        "500": ("small500", 500, "small"),
        "5000": ("small5000", 5000, "small"),
        "20mb": ("medium50", 50, 20_000_000),
        "1gb": ("big1", 1, 1_000_000_000),
    }
    rows = [all_rows[r] for r in a.rows.split(",")]
    scratch = Path(a.scratch)
    inputs = make_row_inputs(scratch / "inputs", rows)
    out = scratch / "out"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    results = []
    for name, count, _ in rows:
        source = inputs[name]
        converted = source / rb.OUTPUT_FOLDER
        key = next(k for k, v in all_rows.items() if v[0] == name)
        for cold in ([False, True] if a.cold and key in a.cold_rows.split(",") else [False]):
            label = f"{name} {'cold' if cold else 'warm'}"
            contenders = [
                rb.Contender("tavrelin-cli", [a.cli, source], converted, rb.fs_flush(converted),
                             outputs_check(converted, count)),
                rb.Contender("cp -r", ["cp", "-r", source, out / name], out / name, rb.fs_flush(out / name)),
            ]
            if a.baseline and key in a.baseline_rows.split(","):
                contenders.append(rb.Contender("baseline", [a.baseline, source], converted, rb.fs_flush(converted),
                                               outputs_check(converted, count)))
            load = os.getloadavg()[0]
            rb.compare(contenders, a.runs, a.warmup, scratch, label, cold)
            t = {c.name: c.median_seconds() for c in contenders}
            rss = {c.name: c.peak_rss_mib() for c in contenders}
            results.append((label, t, rss, load))
            ratio = rb.ratio(t["tavrelin-cli"], t["cp -r"])
            rb.log(f"{label}: {t} ratio {ratio} rss {rss}")
    print("| row | tavrelin-cli | cp -r + sync | ratio | peak RSS |" + (" before the change | ratio |" if a.baseline else ""))
    print("|---|---|---|---|---|" + ("---|---|" if a.baseline else ""))
    for label, t, rss, load in results:
        tav, cp = t["tavrelin-cli"], t["cp -r"]
        fmt = lambda v, unit="": "failed" if v is None else f"{v:.3f}{unit}"
        line = (f"| {label} (load {load:.1f}) | {fmt(tav, ' s')} | {fmt(cp, ' s')} | {fmt(rb.ratio(tav, cp))} × | "
                f"{fmt(rss['tavrelin-cli'], ' MiB')} |")
        if a.baseline:
            base = t.get("baseline")
            line += f" {fmt(base, ' s')} | {fmt(rb.ratio(base, cp))} × |" if base else " – | – |"
        print(line, flush=True)


if __name__ == "__main__":
    sys.exit(main())
