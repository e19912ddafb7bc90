#!/usr/bin/env python3
"""Fragmented recordings: conversion time beside cp, next to an ordinary movie.

Made by this script with ffmpeg in a scratch folder outside the repository,
all three from one 20 s 1080p H.264 + AAC clip (a key frame every 12 frames
at 25 fps) looped by stream copy to ~1 GB, so they hold the same samples:
  - an ordinary movie (one `moov`, one `mdat`),
  - a fragmented one with a fragment per key frame
    (`-movflags frag_keyframe+empty_moov`, ~2 fragments a second),
  - a fragmented one with a fragment per second, as recorders write
    (`-movflags empty_moov+default_base_moof -frag_duration 1000000`).
Each is converted with `tavrelin-cli` and copied with cp, all six taking
turns in every round (warm cache, output flushed inside the timing,
medians). Target: each conversion within 1.1 x the cp of its source, the
fragmented ones as fast as the ordinary one.

Run through bench/run_fragmented_copy_benchmark.sh, which builds what it needs.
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
import run_benchmarks as rb  # noqa: E402  (timing, flushing and contenders shared with the main benchmark)

RATIO_TARGET = 1.10

KINDS = {
    "ordinary": [],
    "per_key_frame": ["-movflags", "frag_keyframe+empty_moov"],
    "per_second": ["-movflags", "empty_moov+default_base_moof", "-frag_duration", "1000000"],
}


def make_inputs(folder, target_bytes):
    """The three movies, each in a folder of its own (the output goes beside it)."""
    recipe = {"version": 1, "bytes": target_bytes}
    stamp = folder / "inputs.made"
    movies = {kind: folder / kind / f"{kind}.mov" for kind in KINDS}
    if stamp.exists() and json.loads(stamp.read_text()) == recipe and all(m.exists() for m in movies.values()):
        rb.log("Inputs: reusing the three movies")
        return movies
    folder.mkdir(parents=True, exist_ok=True)
    stamp.unlink(missing_ok=True)
    started = time.perf_counter()
    clip = folder / "clip.mov"
    rb.log("Inputs: encoding a 20 s 1080p clip ...")
    rb.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t",
              "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
              "-t", "20", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "20", "-g", "12",
              "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ac", "2", clip)
    duration = 20.0 * target_bytes / clip.stat().st_size
    for kind, flags in KINDS.items():
        rb.log(f"Inputs: looping it to {target_bytes / 1e9:.1f} GB, {kind.replace('_', ' ')} ...")
        shutil.rmtree(movies[kind].parent, ignore_errors=True)
        movies[kind].parent.mkdir(parents=True)
        rb.ffmpeg("-stream_loop", "-1", "-i", clip, "-t", f"{duration:.3f}", "-map", "0", "-c", "copy",
                  *flags, movies[kind])
    clip.unlink()
    stamp.write_text(json.dumps(recipe))
    rb.log(f"Inputs made in {time.perf_counter() - started:.0f} s")
    return movies


def fragment_count(movie):
    """The number of `moof` boxes at the top level (0 for an ordinary movie)."""
    count, offset, size = 0, 0, movie.stat().st_size
    with open(movie, "rb") as f:
        while offset + 8 <= size:
            f.seek(offset)
            header = f.read(16)
            box_size, box_type = int.from_bytes(header[:4], "big"), header[4:8]
            if box_size == 1:
                box_size = int.from_bytes(header[8:16], "big")
            elif box_size == 0:
                box_size = size - offset
            if box_size < 8:
                break
            count += box_type == b"moof"
            offset += box_size
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build/bench", help="Release tree with tavrelin-cli (default build/bench)")
    parser.add_argument("--scratch", help="scratch folder, outside the repository "
                        "(default $TMPDIR/tavrelin-frag-bench or /tmp/tavrelin-frag-bench)")
    parser.add_argument("--runs", type=int, default=7, help="timed runs per figure (default 7)")
    parser.add_argument("--warmup", type=int, default=1, help="untimed runs before them (default 1)")
    parser.add_argument("--bytes", type=int, default=1_000_000_000, help="size of each movie (default 1 GB)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder (its inputs are reused next time)")
    args = parser.parse_args()

    repo = Path(__file__).resolve().parent.parent
    cli = (repo / args.build_dir).resolve() / "src" / "app" / "tavrelin-cli"
    if not cli.exists():
        sys.exit(f"{cli} is missing: run bench/run_fragmented_copy_benchmark.sh, which builds it")
    scratch = Path(args.scratch or Path(os.environ.get("TMPDIR", tempfile.gettempdir())) / "tavrelin-frag-bench").resolve()
    if scratch == repo or repo in scratch.parents:
        sys.exit(f"The scratch folder {scratch} is inside the repository; choose one outside it with --scratch")
    scratch.mkdir(parents=True, exist_ok=True)
    need = 5 * args.bytes
    if shutil.disk_usage(scratch).free < need:
        sys.exit(f"Not enough free disk space in {scratch}: the benchmark needs about {need / rb.GIB:.0f} GiB "
                 "(three movies and two copies at a time).")

    load_start = os.getloadavg()
    try:
        movies = make_inputs(scratch / "inputs", args.bytes)
        out = scratch / "out"
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        pairs = {}
        for kind, movie in movies.items():
            converted = movie.parent / rb.OUTPUT_FOLDER
            output = converted / (movie.stem + ".mp4")
            pairs[kind] = (
                rb.Contender(f"tavrelin-cli {kind}", [cli, "-q", movie], converted, rb.file_flush(output),
                             rb.cli_check(output)),
                rb.Contender(f"cp {kind}", ["cp", movie, out / movie.name], out / movie.name,
                             rb.file_flush(out / movie.name)),
            )
        rb.log("Converting and copying, taking turns ...")
        rb.compare([c for pair in pairs.values() for c in pair], args.runs, args.warmup, scratch, "fragmented")
        fragments = {kind: fragment_count(movie) for kind, movie in movies.items()}
        sizes = {kind: movie.stat().st_size for kind, movie in movies.items()}
    finally:
        if args.keep:
            rb.log(f"Scratch kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    load_end = os.getloadavg()
    print(f"Fragmented copy benchmark — {time.strftime('%Y-%m-%d %H:%M %Z')}, {os.cpu_count()} CPUs")
    print(f"Load average (1 min) at start {load_start[0]:.1f}, at end {load_end[0]:.1f}"
          + ("  <- other work was running: I/O figures are noisy" if max(load_start[0], load_end[0]) > 1.5 else ""))
    print(f"Medians of {args.runs} timed runs after {args.warmup} warm-up run(s); the six commands take turns.")
    report = rb.Report()
    rb.TARGETS["fragmented_vs_cp"] = RATIO_TARGET
    for kind, (tav, cp) in pairs.items():
        report.heading(f"{kind.replace('_', ' ')}: {sizes[kind] / 1e9:.2f} GB, {fragments[kind]} fragments")
        t_tav, t_cp = tav.median_seconds(), cp.median_seconds()
        report.figure("tavrelin-cli", t_tav, " s")
        report.figure("cp", t_cp, " s")
        report.figure("tavrelin-cli / cp", rb.ratio(t_tav, t_cp), "x", "fragmented_vs_cp", "{:.2f}")
        report.figure("peak RSS, tavrelin-cli", tav.peak_rss_mib(), " MiB", None, "{:.1f}")
        for c in (tav, cp):
            if c.failure:
                report.note(f"{c.name} failed: {c.failure}")
    print(report.text())
    print()
    print("Targets missed: " + (", ".join(report.misses) if report.misses else "none"))


if __name__ == "__main__":
    main()
