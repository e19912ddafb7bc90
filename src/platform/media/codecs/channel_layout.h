#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrelin::media {

// The speaker of each channel of a sound description, as its Core Audio
// channel layout (`chan`) says: by a layout tag, a channel bitmap or one
// label per channel (Core Audio's AudioChannelLabel numbers: 1 left,
// 2 right, 3 centre, 4 LFE, 5/6 left/right surround, 9 centre surround,
// 10/11 left/right surround direct, 33/34 rear surround, 42 mono, …).
struct ChannelLayout {
    std::vector<std::uint32_t> labels;  // empty: a tag this reader does not know
    std::uint32_t tag = 0;
};

// The layout of the `chan` box among a sound description's children (or in
// its `wave`), nothing when it has none or the box is damaged.
std::optional<ChannelLayout> channelLayoutOf(std::span<const std::uint8_t> soundEntryChildren);

// The layout for people: "L R LFE", or "tag 0x…" for a tag not known here.
std::string describeLayout(const ChannelLayout& layout);

// Whether FLAC's own channel order for `channels` channels (its stream says
// only the count: 3 is L R C, 4 is quad, 6 is 5.1, …) means what `layout`
// says. A stream stored as FLAC otherwise comes out relabelled.
bool flacOrderMeans(const ChannelLayout& layout, std::uint32_t channels);

}  // namespace tavrelin::media
