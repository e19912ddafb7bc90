#include "platform/media/source/built_sample_table.h"

#include <algorithm>
#include <cstdint>

#include "platform/media/boxes/byte_writer.h"

namespace tavrelin::media {
namespace {

template <class T>
void addToRuns(std::vector<std::pair<std::uint32_t, T>>& runs, T value) {
    if (!runs.empty() && runs.back().second == value && runs.back().first < UINT32_MAX)
        ++runs.back().first;
    else
        runs.push_back({1, value});
}

std::vector<std::uint8_t> fullBoxFields(std::uint8_t version, std::size_t reserve) {
    std::vector<std::uint8_t> fields;
    fields.reserve(reserve);
    ByteWriter w(fields);
    w.u8(version);
    w.u24(0);
    return fields;
}

}  // namespace

void BuiltSampleTable::add(const Sample& sample) {
    // Decode times stay below 2^62 (sample count × 32-bit durations).
    const std::int64_t presented = std::int64_t(mediaDuration_) + sample.compositionOffset;
    earliestPresentation_ = std::min(earliestPresentation_, presented);
    presentationEnd_ = std::max(presentationEnd_, presented + std::int64_t(sample.duration));
    sizes_.push_back(sample.size);
    addToRuns(durations_, sample.duration);
    addToRuns(offsets_, sample.compositionOffset);
    if (sample.sync) syncSamples_.push_back(std::uint32_t(sizes_.size()));
    if (sample.compositionOffset < 0) negativeOffsets_ = true;
    largestOffset_ = std::max(largestOffset_, sample.compositionOffset);
    // Version 0 of `ctts` holds 0…2^32-1, version 1 (needed once any offset
    // is negative) a signed 32-bit value: an offset above INT32_MAX next to a
    // negative one would be read back as negative.
    if (sample.compositionOffset < INT32_MIN || sample.compositionOffset > std::int64_t(UINT32_MAX) ||
        (negativeOffsets_ && largestOffset_ > INT32_MAX))
        unwritableOffsets_ = true;
    mediaDuration_ += sample.duration;
    ++samplesInOpenChunk_;
}

void BuiltSampleTable::endChunk(std::uint32_t description) {
    if (samplesInOpenChunk_ == 0) return;
    chunkSamples_.push_back(std::uint32_t(samplesInOpenChunk_));
    chunkDescriptions_.push_back(description);
    samplesInOpenChunk_ = 0;
}

bool BuiltSampleTable::lengthenLastSample(std::uint64_t delta) {
    if (durations_.empty()) return false;
    auto& last = durations_.back();
    if (delta > UINT32_MAX - std::uint64_t(last.second)) return false;
    const auto longer = std::uint32_t(last.second + delta);
    if (last.first == 1) {
        last.second = longer;
    } else {
        --last.first;
        durations_.push_back({1, longer});
    }
    mediaDuration_ += delta;
    presentationEnd_ = std::max(presentationEnd_, std::int64_t(mediaDuration_));
    return true;
}

bool BuiltSampleTable::shortenLastSamples(std::uint64_t delta) {
    // What the samples can give up, from the last one back: each all but
    // one tick. Looked at run by run, so a long overlap costs no more than
    // the runs it reaches.
    std::uint64_t room = 0;
    for (auto run = durations_.rbegin(); run != durations_.rend() && room < delta; ++run)
        if (run->second > 1) room += std::uint64_t(run->first) * (run->second - 1);
    if (room < delta) return false;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> tail;  // the new last runs, last first
    std::uint64_t left = delta;
    while (left > 0) {
        auto& run = durations_.back();
        const std::uint64_t give = run.second > 1 ? run.second - 1 : 0;
        const std::uint64_t whole = std::uint64_t(run.first) * give;
        if (left >= whole) {
            tail.push_back({run.first, give > 0 ? 1 : run.second});
            left -= whole;
            durations_.pop_back();
            continue;
        }
        // Within this run: its last samples down to one tick, the one before
        // them by what remains.
        const auto ticked = std::uint32_t(left / give);
        const std::uint64_t rest = left % give;
        if (ticked > 0) tail.push_back({ticked, 1});
        run.first -= ticked;
        if (rest > 0) {
            tail.push_back({1, std::uint32_t(run.second - rest)});
            run.first -= 1;
        }
        if (run.first == 0) durations_.pop_back();
        left = 0;
    }
    for (auto run = tail.rbegin(); run != tail.rend(); ++run) {
        if (!durations_.empty() && durations_.back().second == run->second &&
            std::uint64_t(durations_.back().first) + run->first <= UINT32_MAX)
            durations_.back().first += run->first;
        else
            durations_.push_back(*run);
    }
    mediaDuration_ -= delta;
    return true;
}

std::vector<OutBox> BuiltSampleTable::boxes(std::shared_ptr<ChunkOffsetTable> offsets) const {
    std::vector<OutBox> out;

    auto stts = fullBoxFields(0, 8 + 8 * durations_.size());
    ByteWriter t(stts);
    t.u32(std::uint32_t(durations_.size()));
    for (const auto& [count, duration] : durations_) {
        t.u32(count);
        t.u32(duration);
    }
    out.push_back(OutBox::built(FourCC("stts"), std::move(stts)));

    const bool anyOffset = offsets_.size() > 1 || (offsets_.size() == 1 && offsets_.front().second != 0);
    if (anyOffset) {
        // Version 1 holds signed offsets; version 0 is what every reader knows.
        auto ctts = fullBoxFields(negativeOffsets_ ? 1 : 0, 8 + 8 * offsets_.size());
        ByteWriter c(ctts);
        c.u32(std::uint32_t(offsets_.size()));
        for (const auto& [count, offset] : offsets_) {
            c.u32(count);
            c.u32(std::uint32_t(offset));
        }
        out.push_back(OutBox::built(FourCC("ctts"), std::move(ctts)));
    }

    // No `stss` means every sample is a sync sample.
    if (syncSamples_.size() != sizes_.size()) {
        auto stss = fullBoxFields(0, 8 + 4 * syncSamples_.size());
        ByteWriter s(stss);
        s.u32(std::uint32_t(syncSamples_.size()));
        for (auto sample : syncSamples_) s.u32(sample);
        out.push_back(OutBox::built(FourCC("stss"), std::move(stss)));
    }

    // A constant size of 0 would say that a size per sample follows: samples
    // that all have no bytes are listed one by one like any others.
    bool constant = !sizes_.empty() && sizes_.front() != 0;
    for (auto size : sizes_)
        if (size != sizes_.front()) {
            constant = false;
            break;
        }
    auto stsz = fullBoxFields(0, 12 + (constant ? 0 : 4 * sizes_.size()));
    ByteWriter z(stsz);
    z.u32(constant ? sizes_.front() : 0);
    z.u32(std::uint32_t(sizes_.size()));
    if (!constant)
        for (auto size : sizes_) z.u32(size);
    out.push_back(OutBox::built(FourCC("stsz"), std::move(stsz)));

    // One entry per run of chunks with the same sample count and description.
    std::vector<std::uint8_t> runs;
    ByteWriter r(runs);
    std::uint32_t runCount = 0;
    for (std::size_t i = 0; i < chunkSamples_.size(); ++i) {
        if (i > 0 && chunkSamples_[i] == chunkSamples_[i - 1] && chunkDescriptions_[i] == chunkDescriptions_[i - 1])
            continue;
        r.u32(std::uint32_t(i + 1));
        r.u32(chunkSamples_[i]);
        r.u32(chunkDescriptions_[i]);
        ++runCount;
    }
    auto stsc = fullBoxFields(0, 8 + runs.size());
    ByteWriter sc(stsc);
    sc.u32(runCount);
    sc.bytes(runs);
    out.push_back(OutBox::built(FourCC("stsc"), std::move(stsc)));

    out.push_back(OutBox::chunkOffsets(std::move(offsets)));
    return out;
}

}  // namespace tavrelin::media
