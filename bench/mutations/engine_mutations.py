#!/usr/bin/env python3
"""One-line mutations of the engine's rules, run against its tests.

    bench/mutations/engine_mutations.py SOURCE-TREE BUILD-TREE [NAME]...

Each mutation deletes a check, flips a constant or forces a flag in the
sources of SOURCE-TREE (the first of its spellings found there exactly once:
the rules have moved between revisions), rebuilds the engine tests, the
regression replay and tavrelin-cli in BUILD-TREE, runs the engine tests and
the regression replay, and puts the file back. A mutation is killed when a
test fails or the build refuses it, and survives when everything stays
green. Prints one line per mutation and the totals; nothing else changes.
Not part of CI: it rebuilds once per mutation (some minutes in all).
"""
import os
import subprocess
import sys

MEDIA = "src/platform/media/"

# (name, [(file, old, new), ...]): the spellings of one rule in the
# revisions measured, newest first.
MUTATIONS = [
    ("stsc run without samples", [
        ("source/table_readers.cpp", '        if (run.samplesPerChunk == 0) return damaged("stsc", "has a run without samples");\n', ""),
        ("source/sample_table.cpp", '        if (samples == 0) return damaged("stsc", "has a run without samples");\n', "")]),
    ("stsc starts at chunk 1", [
        ("source/table_readers.cpp", '    if (table[0].firstChunk != 1) return damaged("stsc", "does not start at the first chunk");\n', ""),
        ("source/sample_table.cpp", '        if (runFirst != 1) return damaged("stsc", "does not start at the first chunk");\n', "")]),
    ("stsc covers every sample", [
        ("source/sample_table.cpp", "    if (sample != sizes.count()) return unreadable(\"the 'stsc' box does not cover every sample of the track\");\n", ""),
        ("source/sample_table.cpp", '    if (sample != sizes->count()) return damaged("stsc", "does not cover every sample of the track");\n', "")]),
    ("stsc runs in order", [
        ("source/table_readers.cpp", '        if (run.firstChunk <= previousFirst) return damaged("stsc", "is out of order");\n', ""),
        ("source/sample_table.cpp", '        if (first <= previousFirst) return damaged("stsc", "is out of order");\n', "")]),
    ("stsc inside the chunks", [
        ("source/table_readers.cpp", '        if (run.firstChunk > chunkCount) return damaged("stsc", "refers to chunks that do not exist");\n', ""),
        ("source/sample_table.cpp", '        if (first > chunkCount) return damaged("stsc", "refers to chunks that do not exist");\n', "")]),
    ("stsc names a description", [
        ("source/table_readers.cpp", "        if (run.descriptionIndex == 0 || run.descriptionIndex > descriptionCount)\n", "        if (false)\n"),
        ("source/sample_table.cpp", "        if (description == 0 || description > boxes.descriptionCount)\n", "        if (false)\n")]),
    ("stsc asks for existing samples", [
        ("source/sample_table.cpp", "        if (runSamples > sizes.count() - sample) return", "        if (false) return"),
        ("source/sample_table.cpp", "        if (runSamples > sizes->count() - sample)\n", "        if (false)\n")]),
    ("stz2 field size", [
        ("source/table_readers.cpp", "        if (!c.failed() && table.fieldBits_ != 4 && table.fieldBits_ != 8 && table.fieldBits_ != 16)\n", "        if (false)\n"),
        ("source/sample_table.cpp", "            if (s.fieldBits_ != 4 && s.fieldBits_ != 8 && s.fieldBits_ != 16)\n", "            if (false)\n")]),
    ("stco holds its chunks", [
        ("source/table_readers.cpp", '    if (bytes > c.remaining()) return damaged(box, "declares more chunks than it holds");\n', ""),
        ("source/sample_table.cpp", "    if (std::uint64_t(chunkCount) * (boxes.wideOffsets ? 8 : 4) > offsets.remaining())\n", "    if (false)\n")]),
    ("stsz holds its sizes", [
        ("source/table_readers.cpp", '        if (bytes > c.remaining()) return damaged(box, "declares more samples than it holds");\n', ""),
        ("source/sample_table.cpp", "            if ((std::uint64_t(s.count_) * bits + 7) / 8 > c.remaining())\n", "            if (false)\n")]),
    ("counted tables hold their entries", [
        ("source/table_readers.cpp", "    if (std::uint64_t(header.count) * size > c.remaining()) return damaged(box, overfull, of);\n", ""),
        ("source/movie.cpp", "        if (c.failed() || std::uint64_t(count) * entrySize > c.remaining())\n", "        if (false)\n")]),
    ("top-level box limit", [
        ("source/movie.cpp", "} else if (++otherBoxes > 100'000) {", "} else if (++otherBoxes > 100'000'000) {")]),
    ("iso4 brand for ctts version 1", [
        ("header/moov_builder.cpp", "track.tables.compositionOffsets->version() == 1)", "track.tables.compositionOffsets->version() == 7)"),
        ("header/moov_builder.cpp", "movie.payloadOf(child)[0] == 1)", "movie.payloadOf(child)[0] == 7)")]),
    ("PCM as FLAC: fragmented refused", [
        ("codecs/codec_policy.cpp", '    if (movie.fragmented()) return format + " of a fragmented movie', '    if (false) return format + " of a fragmented movie')]),
    ("PCM as FLAC: one description", [
        ("codecs/codec_policy.cpp", "    if (track.entries.size() != 1)\n        return audioRefusal(format", "    if (false)\n        return audioRefusal(format"),
        ("codecs/codec_policy.cpp", "    if (track.entries.size() != 1)\n        return format", "    if (false)\n        return format")]),
    ("PCM as FLAC: time scale is the rate", [
        ("codecs/codec_policy.cpp", "    if ((media ? media->timescale : 0) != pcm->sampleRate)", "    if (false)")]),
    ("PCM as FLAC: channel layout", [
        ("codecs/codec_policy.cpp", "    if (layout && !flacOrderMeans(*layout, pcm->channels))", "    if (false)")]),
    ("PCM as FLAC: a short stream in two frames", [
        ("encode/flac_stretch_encoding.cpp", "    if (frames > levelBlockSize) return levelBlockSize;", "    return levelBlockSize;")]),
    ("fragment sync flags", [
        ("source/fragment_reader.cpp", "s.sync = allSync || nextSync == sample;", "s.sync = true;")]),
    ("fragment run budget", [
        ("source/fragment_reader.cpp", "if (chunkBudget_ == 0) return unreadable(", "if (false) return unreadable(")]),
    ("fragmented edit media time", [
        ("header/fragmented_moov.cpp", "        if (entry.mediaTime < -1) return unreadable(", "        if (false) return unreadable("),
        ("header/fragmented_moov.cpp", "        if (e.mediaTime < -1) return unreadable(", "        if (false) return unreadable(")]),
    ("trun holds its samples", [
        ("source/table_readers.cpp", '    if (bytes > c.remaining()) return damagedFragmentBox("trun", "declares more samples than it holds");\n', "")]),
    ("trun size matches its samples", [
        ("source/table_readers.cpp", "    if (bytes != c.remaining()) return unreadable(\"a 'trun' box's size does not match its samples\");\n", "")]),
    ("trun first-sample flags", [
        ("source/fragment_reader.cpp", "fields.flags.value_or(i == 0 ? firstFlags : d.flags)", "fields.flags.value_or(d.flags)")]),
    ("conversion stops after the stage asked", [
        ("write/conversion.cpp", "    if (done(ConversionStage::FlacPlanned)) return conversion;", "    done(ConversionStage::FlacPlanned);")]),
    ("sound entry channel count", [
        ("codecs/sound_entry.cpp", "        if (sound.channelCount > 0xFFFF) return damaged();\n", "")]),
    ("byte-indexed sound refused", [
        ("codecs/codec_policy.cpp", "    return track.tables.sizes && track.tables.sizes->constantSize() == 1;", "    return false;"),
        ("codecs/codec_policy.cpp", "    return c.u32() == 1 && !c.failed();", "    return false;")]),
    ("data reference index", [
        ("source/movie.cpp", "        if (index == 0 || index > count)\n", "        if (false)\n")]),
    ("required decoder configuration", [
        ("source/movie.cpp", "        if (required != FourCC() && !containsBox(visualEntryChildren(entry.bytes), required))", "        if (false)")]),
    ("one table of a kind", [
        ("source/movie.cpp", "        if (found <= 1) continue;", "        continue;")]),
    ("configuration built from the stream", [
        ("codecs/sound_entry.cpp", "    if (*built) children.insert(children.begin(), std::move(**built));\n", ""),
        ("codecs/sound_entry.cpp", "        children.insert(children.begin(), std::move(*built));\n", "")]),
    ("verifier: edit lists", [
        ("verify/output_verifier.cpp", "    if (!timesRebuilt && output.editList != source.editList)", "    if (false)")]),
    ("box table: mdhd Rebuild to Copy", [
        ("boxes/box_kinds.cpp", '{.type = FourCC("mdhd"), .parent = mdia, .output = O::Rebuild}', '{.type = FourCC("mdhd"), .parent = mdia, .output = O::Copy}')]),
    ("box table: hdlr in mdia Rebuild to Copy", [
        ("boxes/box_kinds.cpp", '{.type = FourCC("hdlr"), .parent = mdia, .output = O::Rebuild}', '{.type = FourCC("hdlr"), .parent = mdia, .output = O::Copy}')]),
    ("box table: dref Rebuild to Copy", [
        ("boxes/box_kinds.cpp", '{.type = FourCC("dref"), .output = O::Rebuild}', '{.type = FourCC("dref")}')]),
    ("box table: stsd Rebuild to Copy", [
        ("boxes/box_kinds.cpp", '{.type = FourCC("stsd"), .output = O::Rebuild, .oneOf', '{.type = FourCC("stsd"), .oneOf')]),
    ("box table: a Drop row without its parent", [
        ("boxes/box_kinds.cpp", '{.type = FourCC("load"), .parent = trak, .output = O::Drop}', '{.type = FourCC("load"), .output = O::Drop}')]),
]

TARGETS = ["media_engine_tests", "reliability_regression_tests", "tavrelin-cli"]
TESTS = ["tests/media/engine/media_engine_tests", "tests/reliability/reliability_regression_tests"]


def run(argv, cwd=None):
    return subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def build(tree):
    return run(["cmake", "--build", tree, "-j", "2", "--target", *TARGETS]) == 0


def tests_pass(tree, shards=3):
    for test in TESTS:
        runs = []
        for shard in range(shards):
            env = dict(os.environ, GTEST_TOTAL_SHARDS=str(shards), GTEST_SHARD_INDEX=str(shard))
            runs.append(subprocess.Popen([os.path.join(tree, test), "--gtest_brief=1"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if any(r.wait() != 0 for r in runs):
            return False
    return True


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip())
        return 2
    source, tree = sys.argv[1], sys.argv[2]
    wanted = sys.argv[3:]
    if not build(tree) or not tests_pass(tree):
        print("the unmutated tree does not build or pass its tests")
        return 2
    killed = survived = absent = 0
    for name, spellings in MUTATIONS:
        if wanted and name not in wanted:
            continue
        applied = None
        for file, old, new in spellings:
            path = os.path.join(source, MEDIA, file)
            text = open(path).read() if os.path.exists(path) else ""
            if text.count(old) == 1:
                applied = (path, text, text.replace(old, new))
                break
        if not applied:
            absent += 1
            print(f"n/a       {name} (no such rule here)")
            continue
        path, original, mutated = applied
        try:
            with open(path, "w") as f:
                f.write(mutated)
            if not build(tree):
                verdict = "killed    (refused by the build)"
                killed += 1
            elif tests_pass(tree):
                verdict = "SURVIVED "
                survived += 1
            else:
                verdict = "killed   "
                killed += 1
        finally:
            with open(path, "w") as f:
                f.write(original)
        print(f"{verdict} {name}", flush=True)
    build(tree)
    print(f"{killed} killed, {survived} survived, {absent} not applicable")
    return 0


if __name__ == "__main__":
    sys.exit(main())
