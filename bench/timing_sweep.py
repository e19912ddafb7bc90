#!/usr/bin/env python3
"""Timing sweep: how many movies of a wide set of timing layouts convert so
that every sample is shown when the source shows it.

Made with the ffmpeg CLI in a scratch folder: ordinary and fragmented movies
(every fragment flag ffmpeg has), H.264 and HEVC with 0 to 3 B-frames with
and without pyramids, AAC / AC-3 / MP3 / PCM, audio or video starting late,
several movie and video time scales; then byte edits of fragmented ones (a
`tfdt` that steps back by less than a sample and by more, within and beyond
what shortening can absorb; where it is more than a sample, the one sample
that must end sooner to make room is allowed to move) and cut recordings (cut at several places of the
last fragment, with and without 64 KiB of zeros after the cut).

Each is converted with the given tavrelin-cli (`--pcm-as-flac` for PCM) and
judged by `presentation_compare` (tests/media/files/tools): each sample's
presentation time after the edit list, from the boxes themselves. A cut
recording is judged against its complete fragments alone (the file as it was
before the cut fragment began) and must say it was recovered; a source made
to be refused must be refused.

Not run in CI. Usage:
  bench/timing_sweep.py --cli build/debug/src/app/tavrelin-cli \
      --compare build/debug/tests/media/files/presentation_compare [--keep DIR]
"""

import argparse
import json
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

DURATION = "2"


def video_in(rate="25", start=None):
    args = ["-f", "lavfi", "-i", f"testsrc2=s=160x120:r={rate}:d={DURATION}"]
    return (["-itsoffset", start] if start else []) + args


def audio_in(start=None, rate="48000"):
    args = ["-f", "lavfi", "-i", f"sine=f=440:r={rate}:d={DURATION}"]
    return (["-itsoffset", start] if start else []) + args


def h264(bframes, pyramid="none"):
    return ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25", "-bf", str(bframes),
            "-x264-params", f"b-pyramid={pyramid}"]


def hevc(bframes):
    return ["-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-tag:v", "hvc1",
            "-x265-params", f"bframes={bframes}:keyint=25:log-level=error"]


AUDIO = {
    "aac": ["-c:a", "aac"],
    "ac3": ["-c:a", "ac3"],
    "mp3": ["-c:a", "libmp3lame"],
    "pcm": ["-c:a", "pcm_s16le"],
}

FRAGMENTS = {
    "plain": [],
    "frag": ["-movflags", "frag_keyframe+empty_moov"],
    "frag_moof": ["-movflags", "frag_keyframe+empty_moov+default_base_moof"],
    "frag_moovsamples": ["-movflags", "frag_keyframe"],
    "frag_delay": ["-movflags", "frag_keyframe+empty_moov+delay_moov"],
    "frag_second": ["-movflags", "empty_moov+default_base_moof", "-frag_duration", "500000"],
    "frag_negcts": ["-movflags", "frag_keyframe+empty_moov+negative_cts_offsets"],
    "frag_interleave": ["-movflags", "frag_keyframe+empty_moov", "-frag_interleave", "4"],
}


def layouts():
    """(name, ffmpeg arguments, pcm)"""
    out = []
    videos = {
        "b0": h264(0), "b2": h264(2), "b3pyr": h264(3, "normal"),
    }
    for frag, flags in FRAGMENTS.items():
        for vname, vargs in videos.items():
            for aname in ("aac", "pcm"):
                out.append((f"{frag}_{vname}_{aname}", video_in() + audio_in() + vargs + AUDIO[aname] + flags,
                            aname == "pcm"))
    for frag in ("plain", "frag", "frag_moof"):
        for aname in ("ac3", "mp3"):
            out.append((f"{frag}_b2_{aname}", video_in() + audio_in() + h264(2) + AUDIO[aname] + FRAGMENTS[frag],
                        False))
        out.append((f"{frag}_hevc_b2_aac", video_in() + audio_in() + hevc(2) + AUDIO["aac"] + FRAGMENTS[frag], False))
        out.append((f"{frag}_hevc_b4_aac", video_in() + audio_in() + hevc(4) + AUDIO["aac"] + FRAGMENTS[frag], False))
        for late in ("audio", "video"):
            v = video_in(start="0.5" if late == "video" else None)
            a = audio_in(start="0.5" if late == "audio" else None)
            out.append((f"{frag}_b2_aac_{late}_late", v + a + h264(2) + AUDIO["aac"] + FRAGMENTS[frag], False))
        for movie_ts, video_ts in (("600", "600"), ("1000", "90000"), ("90000", "30000"), ("1000", "1000")):
            out.append((f"{frag}_b2_aac_30fps_ts{movie_ts}_{video_ts}",
                        video_in("30") + audio_in() + h264(2) + AUDIO["aac"] + FRAGMENTS[frag] +
                        ["-movie_timescale", movie_ts, "-video_track_timescale", video_ts], False))
        out.append((f"{frag}_b2_aac44k", video_in() + audio_in(rate="44100") + h264(2) + AUDIO["aac"] +
                    FRAGMENTS[frag], False))
        out.append((f"{frag}_b0_aac_29.97", video_in("30000/1001") + audio_in() + h264(0) + AUDIO["aac"] +
                    FRAGMENTS[frag], False))
        out.append((f"{frag}_b2_pcm_late", video_in() + audio_in(start="0.3") + h264(2) + AUDIO["pcm"] +
                    FRAGMENTS[frag], True))
    return out


# --- boxes -------------------------------------------------------------------

def boxes(data, begin, end):
    at = begin
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        elif size == 0:
            size = end - at
        if size < header or at + size > end:
            break
        yield kind.decode("latin-1"), at, at + header, at + size
        at += size


def child(data, begin, end, kind):
    for k, _, payload, stop in boxes(data, begin, end):
        if k == kind:
            return payload, stop
    return None


def video_track_id(data):
    moov = child(data, 0, len(data), "moov")
    for k, _, p, e in boxes(data, *moov):
        if k != "trak":
            continue
        tkhd = child(data, p, e, "tkhd")
        mdia = child(data, p, e, "mdia")
        hdlr = child(data, *mdia, "hdlr")
        if data[hdlr[0] + 8:hdlr[0] + 12] == b"vide":
            version = data[tkhd[0]]
            return struct.unpack(">I", data[tkhd[0] + (20 if version == 1 else 12):][:4])[0]
    return None


def step_back(data, fragment, ticks, track_id):
    """The `tfdt` of `track_id` in the given moof made `ticks` earlier."""
    data = bytearray(data)
    moofs = [(p, e) for k, _, p, e in boxes(data, 0, len(data)) if k == "moof"]
    if fragment >= len(moofs):
        return None
    for k, _, p, e in boxes(data, *moofs[fragment]):
        if k != "traf":
            continue
        tfhd = child(data, p, e, "tfhd")
        if struct.unpack(">I", data[tfhd[0] + 4:tfhd[0] + 8])[0] != track_id:
            continue
        tfdt = child(data, p, e, "tfdt")
        if not tfdt:
            return None
        if data[tfdt[0]] == 1:
            value = struct.unpack(">Q", data[tfdt[0] + 4:tfdt[0] + 12])[0]
            data[tfdt[0] + 4:tfdt[0] + 12] = struct.pack(">Q", max(0, value - ticks))
        else:
            value = struct.unpack(">I", data[tfdt[0] + 4:tfdt[0] + 8])[0]
            data[tfdt[0] + 4:tfdt[0] + 8] = struct.pack(">I", max(0, value - ticks))
        return bytes(data)
    return None


# --- running -----------------------------------------------------------------

def convert(cli, source, pcm):
    out_dir = source.parent / "MP4 Converted"
    target = out_dir / (source.stem + ".mp4")
    if target.exists():
        target.unlink()
    args = [cli, "--json"] + (["--pcm-as-flac"] if pcm else []) + [str(source)]
    run = subprocess.run(args, capture_output=True, text=True)
    line = next((json.loads(x) for x in run.stdout.splitlines() if x.startswith("{\"state\"")), {})
    return line, target


def presents_alike(compare, source, output, pcm, moved=0):
    args = [compare, str(source), str(output)] + (["--sound-as-time"] if pcm else []) + ["--moved", str(moved)]
    run = subprocess.run(args, capture_output=True, text=True)
    return run.returncode == 0, run.stdout.strip().splitlines()[:3]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--compare", required=True)
    parser.add_argument("--keep")
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()
    work = Path(options.keep) if options.keep else Path(tempfile.mkdtemp(prefix="timing-sweep-"))
    work.mkdir(parents=True, exist_ok=True)
    results = {"sources": [0, 0], "edited": [0, 0], "cuts": [0, 0]}
    failures = []

    def record(group, name, ok, why):
        results[group][1] += 1
        if ok:
            results[group][0] += 1
        else:
            failures.append(f"{group}/{name}: {why}")

    made = {}
    for name, args, pcm in layouts():
        source = work / f"{name}.mov"
        if not source.exists():
            gen = subprocess.run(["ffmpeg", "-v", "error", "-y"] + args + [str(source)], capture_output=True, text=True)
            if gen.returncode != 0:
                print(f"skipped {name}: {gen.stderr.strip()[:200]}", file=sys.stderr)
                continue
        made[name] = (source, pcm)
        line, output = convert(options.cli, source, pcm)
        if line.get("state") != "COMPLETE":
            record("sources", name, False, line.get("detail", "no result"))
            continue
        ok, why = presents_alike(options.compare, source, output, pcm)
        record("sources", name, ok, why)

    # tfdt stepping back: by a few ticks, by one sample and a half, and by
    # more than the samples before it can give up (refused).
    for base in ("frag_b2_aac", "frag_moof_b0_aac", "frag_second_b2_aac"):
        if base not in made:
            continue
        data = made[base][0].read_bytes()
        track = video_track_id(data)
        # (label, ticks, fragment, refused, samples that must end sooner and so move)
        for label, ticks, fragment, refused, moved in (("few", 100, 1, False, 0), ("sample_and_half", 768, 1, False, 1),
                                                       ("audio_tick", 10, 2, False, 0), ("beyond", 10 ** 6, 1, True, 0)):
            edited = step_back(data, fragment, ticks, track if label != "audio_tick" else 2)
            if edited is None:
                continue
            source = work / f"{base}_tfdt_{label}.mov"
            source.write_bytes(edited)
            line, output = convert(options.cli, source, False)
            name = source.stem
            if refused:
                record("edited", name, line.get("state") == "NOT CONVERTED", line.get("detail"))
                continue
            if line.get("state") != "COMPLETE":
                record("edited", name, False, line.get("detail"))
                continue
            ok, why = presents_alike(options.compare, source, output, False, moved)
            record("edited", name, ok, why)

    # Cut recordings, with and without a zero-filled tail.
    for base in ("frag_b2_aac", "frag_moof_b3pyr_aac", "frag_second_b0_pcm", "frag_b0_aac"):
        if base not in made:
            continue
        source_file, pcm = made[base]
        data = source_file.read_bytes()
        top = list(boxes(data, 0, len(data)))
        moofs = [b for b in top if b[0] == "moof"]
        if len(moofs) < 2:
            continue
        _, moof, _, moof_end = moofs[-1]
        mdat_end = next(b[3] for b in top if b[1] == moof_end)
        intact = work / f"{base}_intact.mov"
        intact.write_bytes(data[:moof])
        for cut in (moof + 3, moof + 40, moof_end, (moof_end + mdat_end) // 2, mdat_end - 5):
            for zeros in (0, 65536):
                name = f"{base}_cut{cut - moof}_z{zeros}"
                source = work / f"{name}.mov"
                source.write_bytes(data[:cut] + bytes(zeros))
                line, output = convert(options.cli, source, pcm)
                if line.get("state") != "COMPLETE" or not line.get("recovered"):
                    record("cuts", name, False, [line.get("state"), line.get("detail")])
                    continue
                ok, why = presents_alike(options.compare, intact, output, pcm)
                record("cuts", name, ok, why)

    total = [sum(v[0] for v in results.values()), sum(v[1] for v in results.values())]
    for group, (good, count) in results.items():
        print(f"{group}: {good} of {count} present as the source does")
    print(f"all: {total[0]} of {total[1]}")
    if options.verbose:
        for failure in failures:
            print("  " + failure)
    if not options.keep:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
