#pragma once

#include <cstdint>
#include <span>

#include "platform/media/boxes/out_box.h"
#include "platform/media/io/result.h"

namespace tavrelin::media {

// A visual sample entry MP4 knows (avc1, hvc1, mp4v, …) as the output carries
// it: byte for byte, except that a terminator ending its child boxes is
// dropped (box_list.h). An entry whose children do not read as boxes is
// carried whole, as it came.
OutBox carriedVisualEntry(std::span<const std::uint8_t> entry);

// A QuickTime visual entry whose stream MP4 stores behind `mp4v` (MPEG-1/2
// video, JPEG): an ISO visual entry with the source's data reference index,
// size, resolution, frame count, compressor name and depth; QuickTime's
// version, vendor and quality fields 0 and no colour table; then an `esds`
// of `objectType`, then the source's extension boxes that MP4 readers know
// (colr, pasp, clap, fiel, btrt, mdcv, clli, amve) byte for byte.
Result<OutBox> translateToMpeg4Visual(std::span<const std::uint8_t> entry, std::uint8_t objectType);

}  // namespace tavrelin::media
