#!/usr/bin/env python3
"""A ~1 GB recording whose index was never written, rebuilt by tavrelin-cli
with a reference movie, against `cp` of the same broken file, each ending
with everything on disk (syncfs of the output's file system inside the timed
interval: the converter makes its output durable, so a copy left in the page
cache would not be the same work).

The pair is made with the ffmpeg CLI: 720p30 H.264 (x264, with noise so the
pictures cost ~15 Mbit/s) + 48 kHz stereo AAC at 128 kbit/s, as a camera
records 720p. A 20 s recording is the reference; the ~1 GB one, made with the
same settings, is "crashed": cut where its moov begins and its mdat's size
set to 0. For scale, the intact recording's ordinary conversion runs beside
them.

Warm (the inputs in the page cache) and, with --cold (root: the page cache is
dropped before every timed run), cold. Contenders take turns within each
round; each figure is the median of --runs timed runs after --warmup untimed
ones, with the peak RSS. --baseline adds another build of tavrelin-cli (say,
the one before a change) as a further contender.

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

RECIPE = {"version": 3, "bytes": None}


def top_level_boxes(path):
    """(type, offset, size) of each top-level box; size 0 runs to the end."""
    boxes = []
    end = path.stat().st_size
    with open(path, "rb") as f:
        at = 0
        while at + 8 <= end:
            f.seek(at)
            head = f.read(16)
            size = int.from_bytes(head[:4], "big")
            kind = head[4:8].decode("latin-1")
            if size == 1:
                size = int.from_bytes(head[8:16], "big")
            elif size == 0:
                size = end - at
            if size < 8:
                raise RuntimeError(f"{path}: a box of size {size} at {at}")
            boxes.append((kind, at, size))
            at += size
    return boxes


def crash(complete, crashed):
    """The recording as a crash leaves it: everything before its moov, the mdat's size 0."""
    boxes = top_level_boxes(complete)
    moov = next(offset for kind, offset, _ in boxes if kind == "moov")
    mdat = next(offset for kind, offset, _ in boxes if kind == "mdat")
    if moov < mdat:
        raise RuntimeError(f"{complete}: its moov comes before its media data")
    with open(complete, "rb") as src, open(crashed, "wb") as dst:
        left = moov
        while left > 0:
            block = src.read(min(left, 16 << 20))
            if not block:
                break
            dst.write(block)
            left -= len(block)
        dst.seek(mdat)
        dst.write(b"\0\0\0\0")


def make_pair(folder, target_bytes):
    """The reference (a 20 s recording) and the intact and crashed ~1 GB recording, made alike.

    The long one is encoded whole rather than looped from the short one: a
    loop by stream copy drifts its sound against its pictures at each seam,
    which is not what a camera writes.
    """
    def record(seconds, file):
        rb.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30,noise=alls=4:allf=t",
                  "-f", "lavfi", "-i", "sine=frequency=440:beep_factor=3:sample_rate=48000",
                  "-t", f"{seconds:.3f}", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "19", "-g", "30",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-ar", "48000", file)
    reference = folder / "reference.mov"
    record(20, reference)
    complete = folder / "intact" / "recording.mov"
    complete.parent.mkdir()
    record(20.0 * target_bytes / reference.stat().st_size, complete)
    crashed = folder / "crashed" / "recording.mov"
    crashed.parent.mkdir()
    crash(complete, crashed)
    return reference, complete, crashed


def inputs(scratch, target_bytes):
    folder = scratch / "inputs"
    stamp = scratch / "inputs.made"
    recipe = dict(RECIPE, bytes=target_bytes)
    paths = (folder / "reference.mov", folder / "intact" / "recording.mov", folder / "crashed" / "recording.mov")
    if stamp.exists() and json.loads(stamp.read_text()) == recipe and all(p.exists() for p in paths):
        rb.log("Inputs: reusing the pair")
        return paths
    shutil.rmtree(folder, ignore_errors=True)
    stamp.unlink(missing_ok=True)
    folder.mkdir(parents=True)
    started = time.perf_counter()
    made = make_pair(folder, target_bytes)
    stamp.write_text(json.dumps(recipe))
    rb.log(f"Inputs: pair made in {time.perf_counter() - started:.0f} s "
           f"(crashed recording {made[2].stat().st_size / 1e6:.0f} MB)")
    return made


def rebuilt_check(output):
    def check():
        return None if output.is_file() and output.stat().st_size > 0 else f"no output at {output}"
    return check


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--cli", required=True, help="tavrelin-cli to measure")
    p.add_argument("--baseline", help="another tavrelin-cli to measure beside it")
    p.add_argument("--scratch", default=str(Path(tempfile.gettempdir()) / "tavrelin-rebuild-bench"))
    p.add_argument("--bytes", type=int, default=1_000_000_000, help="size of the recording (default 1 GB)")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--cold", action="store_true", help="also cold (needs root)")
    p.add_argument("--no-intact", action="store_true", help="leave out the intact recording's conversion")
    a = p.parse_args()

    scratch = Path(a.scratch).resolve()
    scratch.mkdir(parents=True, exist_ok=True)
    reference, complete, crashed = inputs(scratch, a.bytes)
    out = scratch / "out"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()

    def tavrelin(name, cli):
        converted = crashed.parent / rb.OUTPUT_FOLDER
        return rb.Contender(name, [cli, "--reference", reference, crashed], converted, rb.fs_flush(crashed.parent),
                            rebuilt_check(converted / "recording.mp4"))

    results = []
    for cold in ([False, True] if a.cold else [False]):
        label = "cold" if cold else "warm"
        contenders = [
            tavrelin("tavrelin-cli --reference", a.cli),
            rb.Contender("cp", ["cp", crashed, out / "recording.mov"], out / "recording.mov", rb.fs_flush(out)),
        ]
        if not a.no_intact:
            converted = complete.parent / rb.OUTPUT_FOLDER
            contenders.append(rb.Contender("tavrelin-cli (intact)", [a.cli, complete], converted,
                                           rb.fs_flush(complete.parent), rebuilt_check(converted / "recording.mp4")))
        if a.baseline:
            contenders.append(tavrelin("baseline --reference", a.baseline))
        load = os.getloadavg()[0]
        rb.compare(contenders, a.runs, a.warmup, scratch, label, cold)
        results.append((label, contenders, load, os.getloadavg()[0]))

    size = crashed.stat().st_size
    print(f"Crashed recording: {size / 1e6:.0f} MB; reference {reference.stat().st_size / 1e6:.0f} MB")
    print("| run | contender | median | / cp | peak RSS |")
    print("|---|---|---|---|---|")
    for label, contenders, load_start, load_end in results:
        cp = next(c for c in contenders if c.name == "cp").median_seconds()
        for c in contenders:
            t = c.median_seconds()
            shown = "failed" if t is None else f"{t:.3f} s"
            r = rb.ratio(t, cp)
            rss = c.peak_rss_mib()
            print(f"| {label} (load {load_start:.1f}–{load_end:.1f}) | {c.name} | {shown} | "
                  f"{'–' if r is None else f'{r:.2f} ×'} | {'–' if rss is None else f'{rss:.1f} MiB'} |", flush=True)
            if c.failure:
                print(f"  {c.name} failed: {c.failure}")


if __name__ == "__main__":
    sys.exit(main())
