#!/usr/bin/env bash
# Makes the fuzzers' seed movies with ffmpeg: tiny (32x32, a fraction of a
# second) so that each fits -max_len. Usage: make_seeds.sh OUTPUT-FOLDER
set -euo pipefail
out=${1:?usage: make_seeds.sh OUTPUT-FOLDER}
mkdir -p "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
video=(-f lavfi -i testsrc2=size=32x32:rate=10:duration=0.5)
audio=(-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5)
h264=(-c:v libx264 -preset ultrafast -g 3 -pix_fmt yuv420p)

ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a aac -b:a 16k -f mov "$out/h264_aac_moov_last.mov"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a aac -b:a 16k -movflags +faststart -f mov "$out/h264_aac_moov_first.mov"
ff "${video[@]}" "${h264[@]}" -metadata title=Seed -metadata location=+48.8577+002.2950/ \
   -movflags +use_metadata_tags -f mov "$out/h264_mdta_keys.mov"
ff "${video[@]}" "${h264[@]}" -metadata title=Seed -metadata artist=Tavrelin -f mov "$out/h264_udta.mov"
ff "${audio[@]}" -c:a aac -b:a 16k -f mov "$out/aac_only.mov"
ff "${video[@]}" "${h264[@]}" -bf 2 -f mov "$out/h264_bframes_ctts.mov"
ff "${video[@]}" "${h264[@]}" -timecode 01:00:00:00 -f mov "$out/h264_tmcd.mov"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a aac -b:a 16k -movflags frag_keyframe+empty_moov -f mov "$out/fragmented.mov"
# Runs located from their moof, composition offsets below zero (trun version
# 1), a fragment every 0.2 s: the other paths of the fragment reader.
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -bf 2 -c:a aac -b:a 16k \
   -movflags frag_keyframe+empty_moov+default_base_moof+negative_cts_offsets -frag_duration 200000 \
   -f mov "$out/fragmented_base_moof_bframes.mov"
# Several runs per track fragment, the tracks' runs taking turns in one mdat;
# and the same movie cut off halfway into its last fragment's data, as a
# recording that stopped without closing is.
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a aac -b:a 16k -movflags frag_keyframe+empty_moov -frag_interleave 1 \
   -f mov "$out/fragmented_interleaved_runs.mov"
python3 - "$out/fragmented_interleaved_runs.mov" "$out/fragmented_cut_last.mov" <<'CUT'
import struct, sys
data = open(sys.argv[1], "rb").read()
at, last_mdat = 0, None
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"mdat":
        last_mdat = (at, size)
    at += size
open(sys.argv[2], "wb").write(data[:last_mdat[0] + last_mdat[1] // 2])
CUT
if ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx265; then
  ff "${video[@]}" -c:v libx265 -preset ultrafast -tag:v hvc1 -x265-params log-level=none -f mov "$out/hevc_hvc1.mov"
fi
ff "${video[@]}" -c:v mjpeg -f mov "$out/mjpeg_mp4v.mov"
ff "${audio[@]}" -c:a libmp3lame -f mov "$out/mp3_mp4a.mov"
ff "${audio[@]}" -c:a pcm_s16le -f mov "$out/pcm_refused.mov"
# PCM in each form that becomes FLAC when asked for (sowt, twos, in24 with
# its enda, raw, lpcm version 2 above 65535 Hz), interleaved with video.
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a pcm_s16be -ac 2 -f mov "$out/pcm_twos_stereo.mov"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a pcm_s24le -f mov "$out/pcm_in24_enda.mov"
ff "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a pcm_u8 -movflags +faststart -f mov "$out/pcm_raw_u8.mov"
ff -f lavfi -i sine=frequency=440:sample_rate=96000:duration=0.1 -c:a pcm_s24be -f mov "$out/pcm_lpcm_96k.mov"
# AC-3 and E-AC-3 in fragments: entries without dac3/dec3, whose box is built
# from the first frame.
dolby=(-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.1)
ff "${dolby[@]}" -c:a ac3 -b:a 32k -movflags frag_keyframe+empty_moov -f mov "$out/ac3_fragmented.mov"
ff "${dolby[@]}" -c:a eac3 -b:a 32k -movflags frag_keyframe+empty_moov -f mov "$out/eac3_fragmented.mov"
ls -la "$out"
