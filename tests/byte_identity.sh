#!/usr/bin/env bash
# Converts the same movies with two builds of tavrelin-cli and compares every
# output byte for byte (sha256), and what each job said: the proof that a
# change meant to keep the engine's output (a refactoring) keeps it.
#
#   tests/byte_identity.sh BEFORE AFTER [MOVIE-FOLDER]...
#
# BEFORE and AFTER are tavrelin-cli binaries, or build trees holding one at
# src/app/tavrelin-cli. The movies: every .mov of each MOVIE-FOLDER (by
# default ../shared/media beside the checkout, when it is there), the
# committed quirk fixtures, and a set made here with ffmpeg like the one the
# media-file tests make (H.264, HEVC, AAC, MP3, MP2, MPEG-4 Visual, MPEG-1/2
# video, Motion JPEG, ProRes and PCM (refused), timecode, edit lists,
# rotation, udta and mdta metadata, several fragmented variants, cut
# recordings). Exits 0 when every output and every job line is the same.
# Needs ffmpeg (with libx264, libx265, libmp3lame) and sha256sum.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")

cli_of() {
    if [[ -d $1 ]]; then echo "$1/src/app/tavrelin-cli"; else echo "$1"; fi
}

if [[ $# -lt 2 ]]; then
    sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
before=$(cli_of "$1")
after=$(cli_of "$2")
shift 2
for cli in "$before" "$after"; do
    [[ -x $cli ]] || { echo "not an executable: $cli" >&2; exit 2; }
done
folders=("$@")
if [[ ${#folders[@]} -eq 0 && -d $repo/../shared/media ]]; then folders=("$repo/../shared/media"); fi

work=$(mktemp -d "${TMPDIR:-/tmp}/byte-identity.XXXXXX")
trap 'rm -rf "$work"' EXIT
movies=$work/movies
mkdir "$movies"

for folder in "${folders[@]}"; do
    for movie in "$folder"/*.mov "$folder"/*.MOV; do
        [[ -f $movie ]] && cp -p "$movie" "$movies/real_$(basename "$movie")"
    done
done
for movie in "$repo"/tests/media/files/fixtures/*.mov; do
    cp -p "$movie" "$movies/$(basename "$movie")"
done

# --- the generated set --------------------------------------------------
video=(-f lavfi -i testsrc2=size=160x120:rate=25:duration=1)
audio=(-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1)
audio2=(-f lavfi -i sine=frequency=660:sample_rate=44100:duration=1)
long_video=(-f lavfi -i testsrc2=size=160x120:rate=25:duration=3)
long_audio=(-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3)
h264=(-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p)
h264_bframes=(-c:v libx264 -preset fast -bf 2 -g 25 -pix_fmt yuv420p)
aac=(-c:a aac -b:a 48k)

generate() {  # generate NAME FFMPEG-ARGUMENTS...: the last argument is replaced by the output
    local name=$1
    shift
    ffmpeg -v error -nostdin -y "$@" "$movies/gen_$name.mov"
}
# Keeps the first part of a generated movie, as from an interrupted recording.
cut_to() {  # cut_to NAME PERCENT
    local file=$movies/gen_$1.mov
    truncate -s $(($(stat -c %s "$file") * $2 / 100)) "$file"
}

generate h264_aac "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}"
generate h264_aac_faststart "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}" -movflags faststart
generate hevc_hvc1_aac "${video[@]}" "${audio[@]}" -c:v libx265 -preset ultrafast -x265-params log-level=error \
    -pix_fmt yuv420p -tag:v hvc1 "${aac[@]}"
generate two_audio_languages "${video[@]}" "${audio[@]}" "${audio2[@]}" -map 0 -map 1 -map 2 "${h264[@]}" "${aac[@]}" \
    -ac:a:1 2 -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra
generate timecode "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}" -timecode 01:02:03:04
generate bframes_edit_list "${video[@]}" "${audio[@]}" -c:v libx264 -preset fast -bf 2 -pix_fmt yuv420p "${aac[@]}" \
    -output_ts_offset 0.4
generate unrotated "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}"
ffmpeg -v error -nostdin -y -i "$movies/gen_unrotated.mov" -map 0 -c copy -metadata:s:v:0 rotate=90 \
    "$movies/gen_rotation_90.mov"
generate udta_location "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}" -metadata location=+48.8584+002.2945/ \
    -metadata "title=Tour Eiffel" -metadata "artist=Tavrelin tests" -metadata creation_time=2024-05-06T07:08:09Z
generate mdta_keys "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}" -movflags use_metadata_tags \
    -metadata com.apple.quicktime.make=Apple -metadata "com.apple.quicktime.model=iPhone 12" \
    -metadata com.apple.quicktime.software=16.5 \
    -metadata com.apple.quicktime.location.ISO6709=+48.8584+002.2945+035.000/ \
    -metadata com.apple.quicktime.creationdate=2023-05-01T10:00:00+0200
generate audio_only "${audio[@]}" "${aac[@]}"
generate ac3 "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a ac3
generate mpeg4_aac "${video[@]}" "${audio[@]}" -c:v mpeg4 "${aac[@]}"
generate mp3_44k "${audio2[@]}" -c:a libmp3lame
generate mp3_22k -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a libmp3lame
generate mp3_24k -f lavfi -i sine=frequency=440:sample_rate=24000:duration=1 -c:a libmp3lame
generate mpeg2_mp2 "${video[@]}" "${audio[@]}" -c:v mpeg2video -c:a mp2
generate mpeg2_422_xd5b "${video[@]}" -c:v mpeg2video -pix_fmt yuv422p -tag:v xd5b
generate mpeg1 "${video[@]}" -c:v mpeg1video
generate mjpeg_mp3 "${video[@]}" "${audio2[@]}" -c:v mjpeg -c:a libmp3lame
generate mjpa "${video[@]}" -c:v mjpeg -tag:v mjpa
generate prores "${video[@]}" "${audio[@]}" -c:v prores_ks -profile:v 0 "${aac[@]}"
generate pcm_audio "${video[@]}" "${audio[@]}" "${h264[@]}" -c:a pcm_s16le
generate fragmented "${long_video[@]}" "${long_audio[@]}" "${h264_bframes[@]}" "${aac[@]}" \
    -movflags frag_keyframe+empty_moov
generate fragmented_base_moof "${long_video[@]}" "${long_audio[@]}" "${h264_bframes[@]}" "${aac[@]}" \
    -movflags frag_keyframe+empty_moov+default_base_moof
generate fragmented_per_second "${long_video[@]}" "${long_audio[@]}" -c:v libx264 -preset fast -bf 2 -g 50 \
    -pix_fmt yuv420p "${aac[@]}" -movflags frag_keyframe+empty_moov -frag_duration 1000000
generate fragmented_interleave "${long_video[@]}" "${long_audio[@]}" "${h264_bframes[@]}" "${aac[@]}" \
    -movflags frag_keyframe+empty_moov -frag_interleave 5
generate fragmented_moov_samples "${long_video[@]}" "${long_audio[@]}" "${h264_bframes[@]}" "${aac[@]}" \
    -movflags frag_keyframe
generate fragmented_delay_moov "${long_video[@]}" "${long_audio[@]}" "${h264_bframes[@]}" "${aac[@]}" \
    -movflags frag_keyframe+empty_moov+delay_moov
generate fragmented_mpeg2_mp3 "${long_video[@]}" "${long_audio[@]}" -c:v mpeg2video -c:a libmp3lame \
    -movflags frag_keyframe+empty_moov
generate fragmented_negative_cts "${long_video[@]}" "${long_audio[@]}" "${h264_bframes[@]}" "${aac[@]}" \
    -movflags frag_keyframe+empty_moov+negative_cts_offsets
generate fragmented_cut "${long_video[@]}" "${long_audio[@]}" "${h264_bframes[@]}" "${aac[@]}" \
    -movflags frag_keyframe+empty_moov
cut_to fragmented_cut 90
generate truncated_media_data "${video[@]}" "${audio[@]}" "${h264[@]}" "${aac[@]}" -movflags faststart
cut_to truncated_media_data 60

# --- both builds over the same files --------------------------------------
convert() {  # convert NAME CLI: converts a copy of the movies, lists the outputs' hashes
    local side=$work/$1
    cp -a "$movies" "$side"
    # The exit status says whether every job converted; refused movies are part of the set.
    "$2" --quiet --json "$side" >"$work/$1.jobs" 2>"$work/$1.stderr" || true
    # Timings differ from run to run, and jobs may end in any order.
    sed -e "s|$side|MOVIES|g" -e 's/,"seconds":[0-9.e+-]*//' "$work/$1.jobs" | sort >"$work/$1.lines"
    (cd "$side/MP4 Converted" 2>/dev/null && find . -type f -print0 | sort -z | xargs -0 -r sha256sum) \
        >"$work/$1.sums"
}
convert before "$before"
convert after "$after"

count=$(wc -l <"$work/after.sums")
status=0
if ! diff -u "$work/before.sums" "$work/after.sums"; then status=1; fi
if ! diff -u "$work/before.lines" "$work/after.lines"; then status=1; fi
movies_total=$(find "$movies" -maxdepth 1 -name '*.mov' -o -maxdepth 1 -name '*.MOV' | wc -l)
if [[ $status -eq 0 ]]; then
    echo "$count outputs identical ($movies_total movies; the job lines of both builds the same)"
else
    echo "outputs or job lines differ ($count outputs of $movies_total movies)" >&2
fi
exit $status
