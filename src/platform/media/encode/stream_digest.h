#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/media/encode/pcm_reader.h"

namespace tavrelin::media {

// The MD5 of a PCM track's samples as FLAC's STREAMINFO holds it (each
// sample little-endian in whole bytes, channels interleaved). It is the one
// part of storing PCM as FLAC that cannot be cut into stretches, so it runs
// on a thread of its own, reading the source from the first sample, beside
// the encoders and on while the output is written; only the last bytes of
// the output wait for it. Stopped and joined when dropped.
class StreamDigest {
public:
    using Digest = std::array<std::uint8_t, 16>;

    // Starts digesting the frames `chunks` hold in `fd`; on the calling
    // thread at result() when `onThread` is false or no thread can start.
    static std::shared_ptr<StreamDigest> start(int fd, const PcmFormat& format, std::vector<PcmChunk> chunks,
                                               const std::atomic<bool>* cancelled, bool onThread);
    ~StreamDigest();
    StreamDigest(const StreamDigest&) = delete;
    StreamDigest& operator=(const StreamDigest&) = delete;

    // Waits for the digest. Fails as cancelled, or when the source cannot be read.
    Result<Digest> result();

private:
    StreamDigest(int fd, const PcmFormat& format, std::vector<PcmChunk> chunks, const std::atomic<bool>* cancelled);
    Result<Digest> compute() const;

    std::vector<PcmChunk> chunks_;
    PcmReader reader_;
    const std::atomic<bool>* cancelled_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::optional<Result<Digest>> result_;
};

}  // namespace tavrelin::media
