#pragma once

#include <array>
#include <cstdint>

namespace tavrelin::media {

// FLAC's STREAMINFO metadata block body: 34 bytes.
using FlacStreamInfo = std::array<std::uint8_t, 34>;

// STREAMINFO's fields, as FLAC defines them.
struct FlacStreamInfoFields {
    std::uint32_t minBlockSize = 0;
    std::uint32_t maxBlockSize = 0;
    std::uint32_t minFrameSize = 0;
    std::uint32_t maxFrameSize = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint64_t totalSamples = 0;  // per channel
    std::array<std::uint8_t, 16> md5{};
};

FlacStreamInfo packStreamInfo(const FlacStreamInfoFields& fields);
FlacStreamInfoFields unpackStreamInfo(const FlacStreamInfo& info);

}  // namespace tavrelin::media
