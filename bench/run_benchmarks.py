#!/usr/bin/env python3
"""Tavrelin benchmarks: remux time against cp and the ffmpeg CLI, peak memory,
intake of a large drop, and the main-thread time of a job start.

Run through bench/run_benchmarks.sh, which installs what is missing and builds
the Release tree first. Every figure is the median of --runs timed runs after
--warmup untimed ones; contenders take turns within each round, so a drift of
the machine affects them alike.

Fairness rules, the same for every contender:
  - source reads are warm: each source is in the page cache (the warm-up run
    reads it; the inputs fit in the page cache of a machine with 4+ GB of RAM);
  - writes are flushed inside the timed interval: fsync of the output file
    (one movie) or syncfs of the output's file system (a folder);
  - before each timed run the previous outputs are removed and `sync` runs,
    untimed, so no write-back of an earlier run lands in a later one;
  - the converter never overwrites, so its "MP4 Converted" folder is removed
    before each run and made fresh by the run.
"""

import argparse
import ctypes
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

GIB = 1024**3
MIB = 1024**2
OUTPUT_FOLDER = "MP4 Converted"

# Targets: (limit, how the figure compares). Ratios and times must be at or below.
TARGETS = {
    "big_vs_cp": 1.10,
    "big_vs_ffmpeg": 0.50,
    "many_vs_cp": 1.50,
    "peak_rss_mib": 64.0,
    "intake_ms": 150.0,
    "main_thread_ms": 100.0,
    "btrfs_vs_cp": 0.10,
}

LIBC = ctypes.CDLL(None, use_errno=True)


def log(message):
    print(message, file=sys.stderr, flush=True)


def run(argv, **kwargs):
    """Runs a helper command (input making, mounting); fails loudly."""
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))} failed ({result.returncode}): {result.stderr.strip()[-2000:]}")
    return result.stdout


# ---------------------------------------------------------------- flushing

def fsync_file(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def syncfs(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        if LIBC.syncfs(fd) != 0:
            raise OSError(ctypes.get_errno(), "syncfs failed", str(path))
    finally:
        os.close(fd)


# ---------------------------------------------------------------- timing

class Outcome:
    def __init__(self, seconds, max_rss_kib, ok, note=""):
        self.seconds = seconds
        self.max_rss_kib = max_rss_kib
        self.ok = ok
        self.note = note


def timed(argv, flush, log_file):
    """Wall time of `argv` plus the flush of its output, and the command's peak RSS.

    The peak comes from GNU time (its wait4 of the command): the rusage of a
    child forked straight from this Python process would also count the
    interpreter's own pages, copied into the child before its exec.
    """
    rss_file = Path(log_file).with_suffix(".rss")
    with open(log_file, "w") as out:
        start = time.perf_counter()
        child = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", str(rss_file), *argv],
                               stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        ok = child.returncode == 0
        if ok:
            flush()
        seconds = time.perf_counter() - start
    note = ""
    if not ok:
        note = f"exit {child.returncode}: " + " | ".join(Path(log_file).read_text(errors="replace").strip().splitlines()[:3])
    lines = rss_file.read_text().strip().splitlines() if rss_file.exists() else []
    max_rss_kib = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    return Outcome(seconds, max_rss_kib, ok, note)


class Contender:
    """One command of a side-by-side comparison.

    `remove` is what the command makes (a file, or a folder removed whole, so
    each run starts fresh); `flush` makes its output durable, inside the timing.
    """

    def __init__(self, name, argv, remove, flush, check=None):
        self.name = name
        self.argv = [str(a) for a in argv]
        self.remove = Path(remove)
        self.flush = flush
        self.check = check                  # extra success test after a run
        self.outcomes = []
        self.failure = None

    def remove_output(self):
        if self.remove.is_dir() and not self.remove.is_symlink():
            shutil.rmtree(self.remove)
        elif self.remove.exists():
            self.remove.unlink()

    def median_seconds(self):
        return statistics.median(o.seconds for o in self.outcomes) if self.outcomes and not self.failure else None

    def peak_rss_mib(self):
        return max(o.max_rss_kib for o in self.outcomes) / 1024 if self.outcomes and not self.failure else None


def drop_caches():
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def compare(contenders, runs, warmup, scratch, label, cold=False):
    """Runs every contender warmup + runs times, taking turns, and keeps the timed outcomes.
    With `cold` (root), the page cache is dropped, untimed, before each run."""
    for round_index in range(warmup + runs):
        for c in contenders:
            if c.failure:
                continue
            for other in contenders:
                other.remove_output()
            os.sync()
            if cold:
                drop_caches()
            outcome = timed(c.argv, c.flush, scratch / "last-command.log")
            if outcome.ok and c.check:
                problem = c.check()
                if problem:
                    outcome.ok, outcome.note = False, problem
            if not outcome.ok:
                c.failure = outcome.note
                log(f"  {label}: {c.name} failed: {outcome.note}")
                continue
            if round_index >= warmup:
                c.outcomes.append(outcome)
            kind = "warm-up" if round_index < warmup else f"run {round_index - warmup + 1}/{runs}"
            log(f"  {label}: {c.name} {kind}: {outcome.seconds:.3f} s, peak RSS {outcome.max_rss_kib / 1024:.1f} MiB")
    for c in contenders:
        c.remove_output()
    os.sync()


def file_flush(path):
    return lambda: fsync_file(path)


def fs_flush(path):
    return lambda: syncfs(path)


def each_file_flush(folder):
    def flush():
        for f in sorted(Path(folder).iterdir()):
            fsync_file(f)
        fsync_file(folder)
    return flush


def cli_check(output_file_or_folder, expected_count=1):
    """Success test for tavrelin-cli: exit 0 alone is trusted only with the outputs present."""
    def check():
        target = Path(output_file_or_folder)
        if expected_count == 1:
            return None if target.is_file() else f"no output at {target}"
        found = len(list(target.glob("*.mp4"))) if target.is_dir() else 0
        return None if found == expected_count else f"{found} of {expected_count} outputs in {target}"
    return check


# ---------------------------------------------------------------- inputs

def ffmpeg(*args):
    run(["ffmpeg", "-v", "error", "-nostdin", "-y", *map(str, args)])


def make_big_movie(folder, target_bytes):
    """~1 GB of 1080p H.264 + stereo AAC: a 20 s encoded clip looped by stream copy."""
    clip = folder / "clip.mov"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30,noise=alls=12:allf=t",
           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
           "-t", "20", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "20", "-g", "30",
           "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-ac", "2", clip)
    duration = 20.0 * target_bytes / clip.stat().st_size
    movie = folder / "big" / "big.mov"
    movie.parent.mkdir()
    ffmpeg("-stream_loop", "-1", "-i", clip, "-t", f"{duration:.3f}", "-map", "0", "-c", "copy", movie)
    clip.unlink()
    return movie


def make_hour_movie(folder):
    """One hour of 128x72 video at 60 fps + mono AAC: ~385,000 samples, a ~4 MB index."""
    clip = folder / "minute.mov"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=128x72:rate=60",
           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
           "-t", "60", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "30", "-pix_fmt", "yuv420p",
           "-c:a", "aac", "-b:a", "32k", "-ac", "1", clip)
    movie = folder / "hour" / "hour.mov"
    movie.parent.mkdir()
    ffmpeg("-stream_loop", "-1", "-i", clip, "-t", "3600", "-map", "0", "-c", "copy", movie)
    clip.unlink()
    return movie


def make_many_movies(folder, count):
    """`count` short phone-sized movies (2 s, 640x360 H.264 + AAC) in one folder."""
    many = folder / "many"
    many.mkdir()
    clip = folder / "short.mov"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30",
           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
           "-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "23", "-pix_fmt", "yuv420p",
           "-c:a", "aac", "-b:a", "128k", "-ac", "2", clip)
    for i in range(count):
        shutil.copyfile(clip, many / f"clip_{i:04d}.mov")
    clip.unlink()
    return many


def make_intake_paths(folder, count):
    """Paths for one addURLs call: `count` already on the list, `count` candidates.

    The candidates mix what a large drop holds: mostly new movies (both letter
    cases of the extension), some already listed (a few spelled with ./ or //),
    and some files that are not movies.
    """
    intake = folder / "intake"
    intake.mkdir()
    def path(i, ext):
        return f"/home/user/Videos/Trip 2026/day_{i // 500:03d}/IMG_{i:06d}.{ext}"
    jobs = [path(i, "MOV" if i % 3 else "mov") for i in range(count)]
    candidates = []
    for i in range(count):
        kind = i % 100
        if kind < 90:
            candidates.append(path(count + i, "MOV" if i % 3 else "mov"))
        elif kind < 94:
            candidates.append(jobs[i * 7 % count])
        elif kind < 97:
            candidates.append(jobs[i * 13 % count].replace("/Videos/", "/Videos/./").replace("/day_", "//day_"))
        else:
            candidates.append(path(count + i, "jpg" if i % 2 else "mp4"))
    (intake / "jobs.txt").write_text("\n".join(jobs) + "\n")
    (intake / "candidates.txt").write_text("\n".join(candidates) + "\n")
    return intake


def make_inputs(inputs, many_count, intake_count):
    """Makes each input unless a kept scratch folder already holds it, made the same way."""
    inputs.mkdir(parents=True, exist_ok=True)
    recipes = [
        ("big", {"version": 1}, "a ~1 GB movie", lambda d: make_big_movie(d, 1_000_000_000)),
        ("hour", {"version": 1}, "a 1-hour small-frame movie", make_hour_movie),
        ("many", {"version": 1, "count": many_count}, f"{many_count} small movies",
         lambda d: make_many_movies(d, many_count)),
        ("intake", {"version": 1, "count": intake_count}, f"{intake_count:,} + {intake_count:,} intake paths",
         lambda d: make_intake_paths(d, intake_count)),
    ]
    for name, recipe, what, make in recipes:
        stamp = inputs / f"{name}.made"
        if stamp.exists() and json.loads(stamp.read_text()) == recipe:
            log(f"Inputs: reusing {what}")
            continue
        stamp.unlink(missing_ok=True)
        shutil.rmtree(inputs / name, ignore_errors=True)
        started = time.perf_counter()
        log(f"Inputs: making {what} ...")
        make(inputs)
        stamp.write_text(json.dumps(recipe))
        log(f"Inputs: {what} made in {time.perf_counter() - started:.0f} s")
    return {
        "big": inputs / "big" / "big.mov",
        "hour": inputs / "hour" / "hour.mov",
        "many": inputs / "many",
        "intake": inputs / "intake",
    }


# ---------------------------------------------------------------- btrfs

class LoopBtrfs:
    """A btrfs file system in an image file on a loop device, mounted under the scratch folder."""

    def __init__(self, scratch, size_bytes):
        self.image = scratch / "btrfs.img"
        self.mount_point = scratch / "btrfs"
        self.size = size_bytes
        self.mounted = False

    def __enter__(self):
        if os.geteuid() != 0:
            raise RuntimeError("mounting a loop device needs root")
        if not shutil.which("mkfs.btrfs"):
            raise RuntimeError("mkfs.btrfs is missing (Debian package btrfs-progs)")
        with open(self.image, "wb") as image:
            image.truncate(self.size)
        run(["mkfs.btrfs", "-q", "-f", self.image])
        self.mount_point.mkdir(exist_ok=True)
        run(["mount", "-o", "loop", self.image, self.mount_point])
        self.mounted = True
        return self.mount_point

    def __exit__(self, *exc):
        if self.mounted:
            subprocess.run(["umount", self.mount_point], capture_output=True)
        self.image.unlink(missing_ok=True)
        if self.mount_point.exists() and not os.path.ismount(self.mount_point):
            self.mount_point.rmdir()
        return False


def shared_fraction(path):
    """Share of a btrfs file's data that is shared with another file (extents cloned)."""
    try:
        out = run(["btrfs", "filesystem", "du", "--raw", "-s", path]).strip().splitlines()[-1].split()
        total, exclusive = int(out[0]), int(out[1])
        return 1.0 - exclusive / total if total else None
    except (RuntimeError, ValueError, IndexError):
        return None


# ---------------------------------------------------------------- the bench binaries

def intake_benchmark(binary, intake, runs, scratch):
    out = scratch / "intake.json"
    run([binary, "--jobs", intake / "jobs.txt", "--candidates", intake / "candidates.txt",
         f"--benchmark_repetitions={runs}", "--benchmark_min_warmup_time=1",
         "--benchmark_report_aggregates_only=true",
         f"--benchmark_out={out}", "--benchmark_out_format=json"])
    # One repetition has no aggregates: its median is the run itself.
    times = {}
    for b in json.loads(out.read_text())["benchmarks"]:
        if b.get("aggregate_name", "median") == "median":
            times[b["run_name"].split("/")[1]] = b["real_time"]  # milliseconds: the benchmarks report in ms
    return times


def metadata_benchmark(binary, runs, scratch):
    """Milliseconds to build the metadata boxes of 40,000 mdta keys (median)."""
    out = scratch / "metadata.json"
    run([binary, f"--benchmark_repetitions={runs}", "--benchmark_report_aggregates_only=true",
         f"--benchmark_out={out}", "--benchmark_out_format=json"])
    for b in json.loads(out.read_text())["benchmarks"]:
        if b.get("aggregate_name", "median") == "median":
            return b["real_time"]
    return None


def export_start_benchmark(binary, movie, runs, warmup):
    result = subprocess.run([str(binary), "--runs", str(runs), "--warmup", str(warmup), str(movie)],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr.strip() or f"exit {result.returncode}"
    return json.loads(result.stdout), None


# ---------------------------------------------------------------- report

class Report:
    def __init__(self):
        self.lines = []
        self.misses = []

    def heading(self, text):
        self.lines.append("")
        self.lines.append(text)

    def note(self, text):
        self.lines.append(f"    {text}")

    def figure(self, name, value, unit="", target_key=None, fmt="{:.3f}"):
        if value is None:
            shown = "not measured"
        else:
            shown = fmt.format(value) + unit
        target, verdict = "", ""
        if target_key:
            limit = TARGETS[target_key]
            target = f"<= {limit:g}{unit}"
            if value is None:
                verdict = "-"
            elif value <= limit:
                verdict = "MET"
            else:
                verdict = "MISSED"
                self.misses.append(name)
        self.lines.append(f"  {name:<52} {shown:>16}   {target:<12} {verdict}")

    def text(self):
        return "\n".join(self.lines)


def ratio(a, b):
    return a / b if a is not None and b else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build/bench", help="Release tree with the binaries (default build/bench)")
    parser.add_argument("--scratch", help="scratch folder, outside the repository "
                        "(default $TMPDIR/tavrelin-bench or /tmp/tavrelin-bench)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs per figure (default 5)")
    parser.add_argument("--warmup", type=int, default=1, help="untimed runs before them (default 1)")
    parser.add_argument("--many", type=int, default=500, help="movies in the folder case (default 500)")
    parser.add_argument("--intake", type=int, default=100_000, help="jobs on the list and candidates (default 100000)")
    parser.add_argument("--no-btrfs", action="store_true", help="skip the btrfs figures")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder (its inputs are reused next time)")
    args = parser.parse_args()

    repo = Path(__file__).resolve().parent.parent
    build = (repo / args.build_dir).resolve()
    cli = build / "src" / "app" / "tavrelin-cli"
    intake_bin = build / "bench" / "tavrelin_bench_intake"
    start_bin = build / "bench" / "tavrelin_bench_export_start"
    metadata_bin = build / "bench" / "tavrelin_bench_metadata"
    for binary in (cli, intake_bin, start_bin, metadata_bin):
        if not binary.exists():
            sys.exit(f"{binary} is missing: run bench/run_benchmarks.sh, which builds it")
    scratch = Path(args.scratch or Path(os.environ.get("TMPDIR", tempfile.gettempdir())) / "tavrelin-bench").resolve()
    if scratch == repo or repo in scratch.parents:
        sys.exit(f"The scratch folder {scratch} is inside the repository; choose one outside it with --scratch")

    scratch.mkdir(parents=True, exist_ok=True)
    need = 8 * GIB
    free = shutil.disk_usage(scratch).free
    if free < need:
        sys.exit(f"Not enough free disk space in {scratch}: {free / GIB:.1f} GiB free, the benchmark needs about "
                 f"{need / GIB:.0f} GiB (a 1 GB movie, its copies one at a time, a btrfs image). "
                 "Free some space or point --scratch (or TMPDIR) at a larger file system.")
    log(f"Scratch: {scratch} ({free / GIB:.0f} GiB free)")

    load_start = os.getloadavg()
    if load_start[0] > 1.5:
        log(f"Warning: load average {load_start[0]:.1f}: other work on this machine makes the I/O figures noisy")
    report = Report()
    btrfs_note = None
    try:
        inputs = make_inputs(scratch / "inputs", args.many, args.intake)
        out = scratch / "out"
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        big, hour, many = inputs["big"], inputs["hour"], inputs["many"]
        big_out = big.parent / OUTPUT_FOLDER
        hour_out = hour.parent / OUTPUT_FOLDER
        many_out = many / OUTPUT_FOLDER

        log("1 GB movie: tavrelin-cli, cp, ffmpeg ...")
        big_tav = Contender("tavrelin-cli", [cli, big], big_out, file_flush(big_out / "big.mp4"),
                            cli_check(big_out / "big.mp4"))
        big_cp = Contender("cp", ["cp", big, out / "big.mov"], out / "big.mov", file_flush(out / "big.mov"))
        big_ff = Contender("ffmpeg", ["ffmpeg", "-v", "error", "-nostdin", "-i", big, "-map", "0", "-c", "copy",
                                      "-movflags", "+faststart", out / "big.mp4"],
                           out / "big.mp4", file_flush(out / "big.mp4"))
        compare([big_tav, big_cp, big_ff], args.runs, args.warmup, scratch, "1 GB")

        log("1-hour movie: tavrelin-cli, cp ...")
        hour_tav = Contender("tavrelin-cli", [cli, hour], hour_out, file_flush(hour_out / "hour.mp4"),
                             cli_check(hour_out / "hour.mp4"))
        hour_cp = Contender("cp", ["cp", hour, out / "hour.mov"], out / "hour.mov", file_flush(out / "hour.mov"))
        compare([hour_tav, hour_cp], args.runs, args.warmup, scratch, "1 hour")

        log(f"{args.many} small movies: tavrelin-cli, cp -r ...")
        many_tav = Contender("tavrelin-cli", [cli, many], many_out, fs_flush(many_out), cli_check(many_out, args.many))
        many_cp = Contender("cp -r", ["cp", "-r", many, out / "many"], out / "many", fs_flush(out / "many"))
        # Reference: the same copy made durable file by file, as a converter that
        # publishes each file only once it is on disk has to.
        many_cp_each = Contender("cp -r + fsync each", ["cp", "-r", many, out / "many-each"], out / "many-each",
                                 each_file_flush(out / "many-each"))
        compare([many_tav, many_cp, many_cp_each], args.runs, args.warmup, scratch, "folder")

        log(f"Intake: addURLs with {args.intake:,} candidates on {args.intake:,} jobs ...")
        intake = intake_benchmark(intake_bin, inputs["intake"], args.runs, scratch)

        log("Metadata boxes of 40,000 mdta keys ...")
        metadata_ms = metadata_benchmark(metadata_bin, args.runs, scratch)

        log("Main-thread time of a job start ...")
        start_hour, start_hour_error = export_start_benchmark(start_bin, hour, args.runs, args.warmup)
        start_big, start_big_error = export_start_benchmark(start_bin, big, args.runs, args.warmup)

        btrfs = {}
        if args.no_btrfs:
            btrfs_note = "skipped (--no-btrfs)"
        else:
            log("btrfs: loop image ...")
            try:
                with LoopBtrfs(scratch, big.stat().st_size * 3 + 2 * GIB) as mnt:
                    source = mnt / "big" / "big.mov"
                    source.parent.mkdir()
                    run(["cp", "--reflink=never", big, source])
                    os.sync()
                    mnt_out = source.parent / OUTPUT_FOLDER
                    b_tav = Contender("tavrelin-cli", [cli, source], mnt_out, file_flush(mnt_out / "big.mp4"),
                                      cli_check(mnt_out / "big.mp4"))
                    b_never = Contender("cp --reflink=never", ["cp", "--reflink=never", source, mnt / "copy.mov"],
                                        mnt / "copy.mov", file_flush(mnt / "copy.mov"))
                    b_always = Contender("cp --reflink=always", ["cp", "--reflink=always", source, mnt / "clone.mov"],
                                         mnt / "clone.mov", file_flush(mnt / "clone.mov"))
                    compare([b_tav, b_never, b_always], args.runs, args.warmup, scratch, "btrfs")
                    btrfs = {"tav": b_tav, "never": b_never, "always": b_always}
                    if not b_tav.failure:
                        run([cli, source])
                        btrfs["shared"] = shared_fraction(mnt_out / "big.mp4")
                        shutil.rmtree(mnt_out)
            except (RuntimeError, OSError) as error:
                btrfs_note = f"not measured: this machine did not allow a btrfs loop mount ({error})"
                log(f"  btrfs: {btrfs_note}")
    finally:
        if args.keep:
            log(f"Scratch kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    # ------------------------------------------------------------ print
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    fs = run(["findmnt", "-n", "-o", "FSTYPE", "--target", str(scratch.parent)]).strip() if shutil.which("findmnt") else "?"
    print(f"Tavrelin benchmarks — {time.strftime('%Y-%m-%d %H:%M %Z')}")
    print(f"Machine: {cpu}, {os.cpu_count()} CPUs, kernel {platform.release()}, scratch on {fs}")
    load_end = os.getloadavg()
    print(f"Load average (1 min) at start {load_start[0]:.1f}, at end {load_end[0]:.1f}"
          + ("  <- other work was running: I/O figures are noisy" if max(load_start[0], load_end[0]) > 1.5 else ""))
    print(f"Medians of {args.runs} timed runs after {args.warmup} warm-up run(s); contenders take turns.")
    print("Source reads are warm (page cache) for every contender alike; every timed interval ends with the")
    print("output flushed (fsync of the file, syncfs for a folder). Outputs removed + sync before each run.")

    report.heading("1 GB movie (H.264 1080p + AAC)")
    t_tav, t_cp, t_ff = big_tav.median_seconds(), big_cp.median_seconds(), big_ff.median_seconds()
    report.figure("tavrelin-cli", t_tav, " s")
    report.figure("cp", t_cp, " s")
    report.figure("ffmpeg -map 0 -c copy -movflags +faststart", t_ff, " s")
    report.figure("tavrelin-cli / cp", ratio(t_tav, t_cp), "x", "big_vs_cp", "{:.2f}")
    report.figure("tavrelin-cli / ffmpeg", ratio(t_tav, t_ff), "x", "big_vs_ffmpeg", "{:.2f}")
    report.figure("ffmpeg / cp (for reference)", ratio(t_ff, t_cp), "x", None, "{:.2f}")
    report.figure("peak RSS, tavrelin-cli", big_tav.peak_rss_mib(), " MiB", "peak_rss_mib", "{:.1f}")
    for c in (big_tav, big_cp, big_ff):
        if c.failure:
            report.note(f"{c.name} failed: {c.failure}")

    report.heading("1-hour small-frame movie (128x72 60 fps + AAC, ~385k samples)")
    h_tav, h_cp = hour_tav.median_seconds(), hour_cp.median_seconds()
    report.figure("tavrelin-cli", h_tav, " s")
    report.figure("cp", h_cp, " s")
    report.figure("tavrelin-cli / cp (for reference)", ratio(h_tav, h_cp), "x", None, "{:.2f}")
    report.figure("peak RSS, tavrelin-cli", hour_tav.peak_rss_mib(), " MiB", "peak_rss_mib", "{:.1f}")
    main_ms = start_hour["main_thread_ms"]["median"] if start_hour else None
    report.figure("main thread, convertAll() to export started", main_ms, " ms", "main_thread_ms", "{:.1f}")
    if start_hour:
        parts = ", ".join(f"{k[:-3].replace('_', ' ')} {v['median']:.1f}" for k, v in start_hour.items()
                          if k not in ("main_thread_ms", "whole_job_ms"))
        report.note(f"of which (ms): {parts}")
    else:
        report.note(f"main-thread bench: {start_hour_error}")
    if hour_tav.failure:
        report.note(f"tavrelin-cli failed: {hour_tav.failure}")

    report.heading(f"Folder of {args.many} small movies")
    m_tav, m_cp = many_tav.median_seconds(), many_cp.median_seconds()
    report.figure("tavrelin-cli FOLDER", m_tav, " s")
    report.figure("cp -r", m_cp, " s")
    report.figure("tavrelin-cli / cp -r", ratio(m_tav, m_cp), "x", "many_vs_cp", "{:.2f}")
    report.figure("cp -r + fsync of each file (for reference)", many_cp_each.median_seconds(), " s")
    if m_tav is not None:
        report.figure("per file, tavrelin-cli", m_tav / args.many * 1000, " ms", None, "{:.2f}")
    if many_tav.failure:
        report.note(f"tavrelin-cli failed: {many_tav.failure}")

    report.heading(f"Intake: one addURLs call, {args.intake:,} candidates on {args.intake:,} jobs (Google Benchmark)")
    report.figure("mixed drop (90% new, 7% listed, 3% not movies)", intake.get("mixed"), " ms", "intake_ms", "{:.1f}")
    report.figure("all new", intake.get("all_new"), " ms", None, "{:.1f}")
    report.figure("all already listed", intake.get("all_listed"), " ms", None, "{:.1f}")

    report.heading("Export: the metadata boxes of a movie with 40,000 mdta keys (Google Benchmark, for reference)")
    report.figure("buildMetadataBoxes", metadata_ms, " ms", None, "{:.1f}")

    report.heading("Main-thread time of a job start, 1 GB movie (for reference)")
    report.figure("convertAll() to export started", start_big["main_thread_ms"]["median"] if start_big else None,
                  " ms", None, "{:.1f}")
    if not start_big:
        report.note(f"main-thread bench: {start_big_error}")

    report.heading("btrfs (loop image): 1 GB movie, where extents can be cloned")
    if btrfs_note:
        report.note(btrfs_note)
    else:
        b_tav, b_never, b_always = (btrfs[k].median_seconds() for k in ("tav", "never", "always"))
        report.figure("tavrelin-cli", b_tav, " s")
        report.figure("cp --reflink=never", b_never, " s")
        report.figure("cp --reflink=always", b_always, " s")
        report.figure("tavrelin-cli / cp --reflink=never", ratio(b_tav, b_never), "x", "btrfs_vs_cp", "{:.3f}")
        report.figure("tavrelin-cli / cp --reflink=always", ratio(b_tav, b_always), "x", None, "{:.1f}")
        if btrfs.get("shared") is not None:
            report.note(f"share of the output's data cloned from the source: {btrfs['shared'] * 100:.1f}%")
        if btrfs["tav"].failure:
            report.note(f"tavrelin-cli failed: {btrfs['tav'].failure}")

    print(report.text())
    print()
    print("Targets missed: " + (", ".join(report.misses) if report.misses else "none"))


if __name__ == "__main__":
    main()
