/*
 * Reads a sound description's Core Audio channel layout into one label per channel, names the
 * layout for messages, and checks it against FLAC's fixed channel order. channelLayoutOf finds the
 * first readable `chan` box. readChan turns that box's tag, bitmap or per-channel descriptions
 * into labels. describeLayout and flacOrderMeans work only on those labels, and an unknown tag
 * leaves them empty.
 */
#include "platform/media/codecs/channel_layout.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/four_cc.h"

namespace tavrelin::media {
namespace {

// Core Audio's channel labels used here.
enum Label : std::uint32_t {
    Left = 1, Right = 2, Center = 3, Lfe = 4, LeftSurround = 5, RightSurround = 6, CenterSurround = 9,
    LeftSurroundDirect = 10, RightSurroundDirect = 11, RearSurroundLeft = 33, RearSurroundRight = 34, Mono = 42,
};

// These tag values say where the labels are: zero means one description per channel, and 1 << 16
// (65536) means the bitmap field.
constexpr std::uint32_t UseChannelDescriptions = 0;
constexpr std::uint32_t UseChannelBitmap = 1u << 16;
// A layout tag holds its number in the high 16 bits and its channel count in the low 16; for
// example, tagOf(121, 6) is 0x00790006.
constexpr std::uint32_t tagOf(std::uint32_t number, std::uint32_t channels) { return number << 16 | channels; }

struct KnownTag {
    std::uint32_t tag;
    std::initializer_list<std::uint32_t> labels;
};
// The layout tags QuickTime writers use for the channel counts FLAC holds.
const KnownTag KnownTags[] = {
    {tagOf(100, 1), {Mono}},
    {tagOf(101, 2), {Left, Right}},
    {tagOf(102, 2), {Left, Right}},  // stereo for headphones
    {tagOf(108, 4), {Left, Right, LeftSurround, RightSurround}},  // quadraphonic
    {tagOf(113, 3), {Left, Right, Center}},
    {tagOf(114, 3), {Center, Left, Right}},
    {tagOf(115, 4), {Left, Right, Center, CenterSurround}},
    {tagOf(116, 4), {Center, Left, Right, CenterSurround}},
    {tagOf(117, 5), {Left, Right, Center, LeftSurround, RightSurround}},
    {tagOf(118, 5), {Left, Right, LeftSurround, RightSurround, Center}},
    {tagOf(121, 6), {Left, Right, Center, Lfe, LeftSurround, RightSurround}},
    {tagOf(122, 6), {Left, Right, LeftSurround, RightSurround, Center, Lfe}},
    {tagOf(125, 7), {Left, Right, Center, Lfe, LeftSurround, RightSurround, CenterSurround}},
    // Surround at the sides, then rear surround: FLAC's eight channels put
    // the back pair first.
    {tagOf(128, 8), {Left, Right, Center, Lfe, LeftSurround, RightSurround, RearSurroundLeft, RearSurroundRight}},
};

// Labels 7, 8 and 12 have names but no enum entry. Any label without a name gives nullptr, which
// describeLayout prints as "#" and the number.
const char* nameOf(std::uint32_t label) {
    switch (label) {
    case Left: return "L";
    case Right: return "R";
    case Center: return "C";
    case Lfe: return "LFE";
    case LeftSurround: return "Ls";
    case RightSurround: return "Rs";
    case 7: return "Lc";
    case 8: return "Rc";
    case CenterSurround: return "Cs";
    case LeftSurroundDirect: return "Lsd";
    case RightSurroundDirect: return "Rsd";
    case 12: return "Ts";
    case RearSurroundLeft: return "Rls";
    case RearSurroundRight: return "Rrs";
    case Mono: return "M";
    default: return nullptr;
    }
}

std::optional<ChannelLayout> readChan(std::span<const std::uint8_t> payload) {
    ByteCursor c(payload);
    c.skip(4);  // version, flags
    ChannelLayout layout;
    layout.tag = c.u32();
    const std::uint32_t bitmap = c.u32();
    const std::uint32_t count = c.u32();
    if (c.failed()) return std::nullopt;
    if (layout.tag == UseChannelDescriptions) {
        // Each description takes 20 bytes: a label plus 16 bytes of flags and coordinates. The
        // product is taken in 64 bits so a huge count cannot wrap, and a count the payload cannot
        // hold rejects the whole box.
        if (std::uint64_t(count) * 20 > c.remaining()) return std::nullopt;
        for (std::uint32_t i = 0; i < count; ++i) {
            layout.labels.push_back(c.u32());
            c.skip(16);  // flags, coordinates
        }
    } else if (layout.tag == UseChannelBitmap) {
        // Bit n is label n + 1 (left, right, centre, LFE, …).
        for (std::uint32_t bit = 0; bit < 32; ++bit)
            if (bitmap & (1u << bit)) layout.labels.push_back(bit + 1);
    } else {
        // A tag missing from KnownTags leaves the labels empty, and the tag is kept so
        // describeLayout can still print it.
        for (const auto& known : KnownTags)
            if (known.tag == layout.tag) layout.labels.assign(known.labels.begin(), known.labels.end());
    }
    return layout;
}

// A speaker of FLAC's order: the labels that mean it (Core Audio's
// surround labels name back or side speakers alike).
using Speaker = std::initializer_list<std::uint32_t>;
// Each speaker lists the labels accepted at its position, so BL takes either left surround or rear
// surround left.
const Speaker FL{Left}, FR{Right}, FC{Center}, LF{Lfe}, BC{CenterSurround},
    BL{LeftSurround, RearSurroundLeft}, BR{RightSurround, RearSurroundRight},
    SL{LeftSurroundDirect, LeftSurround}, SR{RightSurroundDirect, RightSurround};
// Indexed by channel count minus 3, covering 3 to 8 channels; one and two channels are decided
// before this lookup.
const std::initializer_list<Speaker> FlacOrders[] = {
    {FL, FR, FC},
    {FL, FR, BL, BR},
    {FL, FR, FC, BL, BR},
    {FL, FR, FC, LF, BL, BR},
    {FL, FR, FC, LF, BC, SL, SR},
    {FL, FR, FC, LF, BL, BR, SL, SR},
};

}  // namespace

std::optional<ChannelLayout> channelLayoutOf(std::span<const std::uint8_t> children) {
    std::optional<ChannelLayout> found;
    auto look = [&](const ListedBox& box) {
        // A box is read only while nothing has been found yet. A damaged `chan` makes readChan
        // return nothing, so a later `chan`, including one inside `wave`, still gets its turn.
        if (box.type == FourCC("chan") && !found) found = readChan(box.payload);
    };
    walkBoxList(
        children,
        [&](const ListedBox& box) {
            look(box);
            if (box.type == FourCC("wave")) walkBoxList(box.payload, look, ZeroTypeBox::EndsTheList);
        },
        ZeroTypeBox::EndsTheList);
    return found;
}

std::string describeLayout(const ChannelLayout& layout) {
    // The labels are empty for an unknown tag, a zero-count description list or an empty bitmap;
    // for example, tag 200 with 2 channels prints "tag 0x00C80002".
    if (layout.labels.empty()) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "tag 0x%08X", unsigned(layout.tag));
        return tag;
    }
    std::string text;
    for (auto label : layout.labels) {
        if (!text.empty()) text += ' ';
        const char* name = nameOf(label);
        text += name ? name : "#" + std::to_string(label);
    }
    return text;
}

bool flacOrderMeans(const ChannelLayout& layout, std::uint32_t channels) {
    if (layout.labels.size() != channels) return false;
    if (channels == 1) return true;  // one channel means one thing wherever it plays
    // Two channels must be exactly left then right. Headphone stereo (tag 102) passes; two mono
    // labels do not.
    if (channels == 2) return layout.labels[0] == Left && layout.labels[1] == Right;
    if (channels < 3 || channels > 8) return false;
    const auto& order = FlacOrders[channels - 3];
    std::size_t i = 0;
    for (const auto& speaker : order) {
        // For example, tag 121 (L R C LFE Ls Rs) matches the six-channel order, but tag 122 (L R
        // Ls Rs C LFE) fails at the third channel, where Ls is not centre.
        if (std::ranges::find(speaker, layout.labels[i]) == speaker.end()) return false;
        ++i;
    }
    return true;
}

}  // namespace tavrelin::media
