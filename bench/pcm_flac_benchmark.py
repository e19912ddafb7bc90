#!/usr/bin/env python3
"""PCM stored as FLAC: conversion time beside cp, peak memory, and sizes.

Made by this script with ffmpeg in a scratch folder outside the repository:
  - 10 minutes of 1080p H.264 at 20 Mbit/s with 48 kHz stereo 16-bit PCM (`sowt`),
  - 3 hours of 48 kHz stereo 16-bit PCM alone.
Each is converted with `tavrelin-cli --pcm-as-flac` and copied with cp, the
two taking turns (warm cache, output flushed inside the timing, medians).
Targets: conversion within 1.5 x cp; peak RSS below 64 MiB.

Then, on the real movies given with --real (or ../shared/media), the FLAC/PCM
size ratio of each movie that converts with the option, and the compression
levels measured by tavrelin_bench_flac_levels.

Run through bench/run_pcm_flac_benchmark.sh, which builds what it needs.
"""

import argparse
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_benchmarks as rb  # noqa: E402  (timing, flushing and contenders shared with the main benchmark)

RATIO_TARGET = 1.5
RSS_TARGET_MIB = 64


def make_inputs(folder, video_seconds, audio_seconds):
    movie = folder / "movie_10min_1080p_pcm.mov"
    audio = folder / "audio_3h_pcm.mov"
    # A tone under quiet noise: compresses as recorded sound does, unlike
    # silence or white noise.
    sound = ("sine=frequency=440:sample_rate=48000:duration={d},aformat=channel_layouts=stereo[s];"
             "anoisesrc=color=pink:amplitude=0.05:sample_rate=48000:duration={d},"
             "aformat=channel_layouts=stereo[n];[s][n]amix=inputs=2:normalize=0[a]")
    if not movie.exists():
        rb.log(f"making {movie.name}")
        rb.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                f"testsrc2=size=1920x1080:rate=25:duration={video_seconds},noise=alls=12:allf=t",
                "-filter_complex", sound.format(d=video_seconds), "-map", "0:v", "-map", "[a]",
                # A camera's rate: with the noise, a constant quantiser made 200 Mbit/s
                # (15 GB), too large to stay in the page cache between runs.
                "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "20M", "-maxrate", "20M", "-bufsize", "40M",
                "-c:a", "pcm_s16le", str(movie)])
    if not audio.exists():
        rb.log(f"making {audio.name}")
        rb.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-filter_complex", sound.format(d=audio_seconds),
                "-map", "[a]", "-c:a", "pcm_s16le", str(audio)])
    return movie, audio


def stream_bytes(path, stream):
    out = rb.run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "packet=size",
                  "-of", "csv=p=0", str(path)])
    return sum(int(line) for line in out.split() if line.strip().isdigit())


def convert_once(cli, source):
    """Converts `source` with the option; returns the output path or None."""
    output = source.parent / "MP4 Converted" / (source.stem + ".mp4")
    if output.exists():
        output.unlink()
    result = subprocess.run([str(cli), "--pcm-as-flac", str(source)], capture_output=True, text=True)
    return output if result.returncode == 0 and output.exists() else None


def compare_with_cp(cli, source, runs, warmup, scratch, label):
    out_folder = source.parent / "MP4 Converted"
    copy = scratch / "copy.mov"
    cp = rb.Contender("cp", ["cp", source, copy], copy, rb.file_flush(copy))
    output = out_folder / (source.stem + ".mp4")
    tav = rb.Contender("tavrelin-cli --pcm-as-flac", [cli, "--pcm-as-flac", source], out_folder,
                       rb.file_flush(output), rb.cli_check(output))
    subprocess.run(["cat", str(source)], stdout=subprocess.DEVNULL, check=True)  # warm the cache
    rb.compare([cp, tav], runs, warmup, scratch, label)
    return cp, tav


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build/bench")
    parser.add_argument("--scratch", help="folder for the inputs (kept between runs)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--video-seconds", type=int, default=600)
    parser.add_argument("--audio-seconds", type=int, default=3 * 3600)
    parser.add_argument("--only", choices=["movie", "audio"], help="time one input only (no real movies then)")
    parser.add_argument("--real", default=str(Path(__file__).resolve().parents[2] / "shared" / "media"))
    args = parser.parse_args()

    build = Path(args.build_dir)
    cli = build / "src/app/tavrelin-cli"
    levels = build / "bench/tavrelin_bench_flac_levels"
    scratch = Path(args.scratch) if args.scratch else Path(tempfile.mkdtemp(prefix="tavrelin-pcm-bench-"))
    scratch.mkdir(parents=True, exist_ok=True)
    movie, audio = make_inputs(scratch, args.video_seconds, args.audio_seconds)

    lines = ["| Input | cp | tavrelin-cli --pcm-as-flac | ratio (target <= 1.5) | peak RSS (target < 64 MiB) | FLAC/PCM |",
             "|---|---|---|---|---|---|"]
    inputs = [(movie, "10 min 1080p + PCM", "movie"), (audio, "3 h PCM only", "audio")]
    for source, label, _ in (i for i in inputs if args.only in (None, i[2])):
        cp, tav = compare_with_cp(cli, source, args.runs, args.warmup, scratch, label)
        converted = convert_once(cli, source)
        size_ratio = (stream_bytes(converted, "a") / stream_bytes(source, "a")) if converted else float("nan")
        if converted:
            converted.unlink()
        c, t = cp.median_seconds(), tav.median_seconds()
        ratio = t / c if c and t else float("nan")
        rss = tav.peak_rss_mib() or float("nan")
        lines.append(f"| {label} ({source.stat().st_size / 1e6:.0f} MB) | {c or float('nan'):.3f} s | "
                     f"{t or float('nan'):.3f} s | {ratio:.2f} x {'met' if ratio <= RATIO_TARGET else 'MISSED'} | "
                     f"{rss:.1f} MiB {'met' if rss < RSS_TARGET_MIB else 'MISSED'} | {size_ratio:.3f} |")

    real = Path(args.real)
    real_lines = ["| Real movie | PCM bytes | FLAC bytes | FLAC/PCM |", "|---|---|---|---|"]
    real_pcm = []
    if real.is_dir() and not args.only:
        work = scratch / "real"
        work.mkdir(exist_ok=True)
        for original in sorted(real.glob("*.mov")):
            source = work / original.name
            if not source.exists():
                source.write_bytes(original.read_bytes())
            converted = convert_once(cli, source)
            if not converted:
                continue
            if "flac" not in rb.run(["ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                     "stream=codec_name", "-of", "csv=p=0", str(converted)]):
                continue
            pcm, flac = stream_bytes(source, "a"), stream_bytes(converted, "a")
            real_lines.append(f"| {original.name} | {pcm} | {flac} | {flac / pcm:.3f} |")
            real_pcm.append(source)
    level_table = ""
    if levels.exists():
        level_table = rb.run([str(levels), *map(str, real_pcm + [movie])])

    print("\n".join(lines))
    print()
    print("\n".join(real_lines))
    print()
    print("Compression levels (libFLAC; FLAC/PCM, wall and CPU seconds, times real time on one core):")
    print(level_table)


if __name__ == "__main__":
    main()
