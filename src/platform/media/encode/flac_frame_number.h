#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavrelin::media {

// Appends to `out` a FLAC frame of a fixed-blocksize stream with its frame
// number changed to `number`: how stretches encoded apart (each numbered
// from 0) join into one stream. The number is UTF-8 coded in the frame
// header, so the header may change length; its CRC-8 and the frame's
// CRC-16 are computed anew and nothing else changes. Returns false, leaving
// `out` as it was, when `frame` is not a whole fixed-blocksize frame as
// libFLAC writes it or `number` does not fit in 31 bits.
bool appendRenumberedFlacFrame(std::span<const std::uint8_t> frame, std::uint32_t number,
                               std::vector<std::uint8_t>& out);

}  // namespace tavrelin::media
