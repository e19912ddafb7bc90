// The AC-3 / E-AC-3 configuration built from a track's first frames: the
// fields of dac3 and dec3, E-AC-3 substreams that ffmpeg's encoder does not
// write, the first frames that are refused with their reason, and the sound
// entry translation that uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "box_bytes.h"
#include "quicktime_movie.h"
#include "written_box.h"
#include "platform/media/codecs/codec_policy.h"
#include "platform/media/codecs/dolby_configuration.h"
#include "translated_entry.h"
#include "platform/media/io/byte_source.h"

namespace tavrelin::media::test {
namespace {

// Fields appended most significant bit first, as the bitstreams lay them out.
class Bits {
public:
    Bits& put(unsigned count, std::uint32_t value) {
        for (unsigned i = count; i-- > 0;) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if (value >> i & 1) bytes_.back() |= std::uint8_t(0x80 >> (used_ % 8));
            ++used_;
        }
        return *this;
    }
    // The bytes, padded with zeros to `size` bytes (a whole frame).
    Bytes padded(std::size_t size = 0) const {
        Bytes out = bytes_;
        if (out.size() < size) out.resize(size, 0);
        return out;
    }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

struct Ac3 {
    std::uint32_t fscod = 0, frmsizecod = 30, bsid = 8, bsmod = 0, acmod = 7, lfeon = 1;
};

// An AC-3 syncframe: its header, then zeros to its size at 48 kHz (the
// frame size codes used here come in pairs of equal sizes).
Bytes ac3Frame(const Ac3& f, std::size_t size = 0) {
    static constexpr std::uint32_t kbps[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                             192, 224, 256, 320, 384, 448, 512, 576, 640};
    Bits b;
    b.put(16, 0x0B77).put(16, 0).put(2, f.fscod).put(6, f.frmsizecod).put(5, f.bsid).put(3, f.bsmod).put(3, f.acmod);
    if ((f.acmod & 1) && f.acmod != 1) b.put(2, 0);
    if (f.acmod & 4) b.put(2, 0);
    if (f.acmod == 2) b.put(2, 0);
    b.put(1, f.lfeon);
    return b.padded(size ? size : f.frmsizecod < 38 ? 4 * kbps[f.frmsizecod / 2] : 64);
}

struct Eac3 {
    std::uint32_t strmtyp = 0, substream = 0, bytes = 1792, fscod = 0, numblkscod = 3, acmod = 7, lfeon = 1,
                  bsid = 16;
    std::optional<std::uint32_t> chanmap{};  // a dependent frame's
    std::optional<std::uint32_t> bsmod{};    // informational metadata
};

Bytes eac3Frame(const Eac3& f) {
    Bits b;
    b.put(16, 0x0B77).put(2, f.strmtyp).put(3, f.substream).put(11, f.bytes / 2 - 1).put(2, f.fscod);
    b.put(2, f.numblkscod).put(3, f.acmod).put(1, f.lfeon).put(5, f.bsid);
    b.put(5, 31).put(1, 0);                        // dialnorm, no compr
    if (f.acmod == 0) b.put(5, 31).put(1, 0);      // the second program's
    if (f.strmtyp == 1) {
        b.put(1, f.chanmap ? 1 : 0);
        if (f.chanmap) b.put(16, *f.chanmap);
    }
    b.put(1, 0);  // no mixing metadata
    b.put(1, f.bsmod ? 1 : 0);
    if (f.bsmod) b.put(3, *f.bsmod);
    return b.padded(f.bytes);
}

struct Substream {
    std::uint32_t fscod, bsid, bsmod, acmod, lfeon, dependents, channelLocations;
};

// A dec3 box as the standard lays out its fields.
Bytes dec3(std::uint32_t dataRate, const std::vector<Substream>& substreams) {
    Bits b;
    b.put(13, dataRate).put(3, std::uint32_t(substreams.size() - 1));
    for (const auto& s : substreams) {
        b.put(2, s.fscod).put(5, s.bsid).put(1, 0).put(1, 0).put(3, s.bsmod).put(3, s.acmod).put(1, s.lfeon);
        b.put(3, 0).put(4, s.dependents);
        if (s.dependents) b.put(9, s.channelLocations);
        else b.put(1, 0);
    }
    return box("dec3", b.padded());
}

Bytes built(FourCC entry, const Bytes& leading, std::size_t firstSampleSize) {
    auto box = buildDolbyConfiguration(entry, leading, firstSampleSize);
    if (!box) return text("refused: " + box.failure().reason);
    return written(*box);
}

TEST(DolbySyncframe, Ac3GivesTheFieldsOfItsFirstFrame) {
    // 5.1 at 448 kbit/s: what ffmpeg's MP4 muxer writes for its own encoder's stream.
    const Bytes frame = ac3Frame({});
    EXPECT_EQ(built(FourCC("ac-3"), frame, frame.size()), box("dac3", Bytes{0x10, 0x3D, 0xE0}));
    // 44.1 kHz mono at 96 kbit/s, bsid 6, bsmod 2; a later frame does not count.
    const Bytes mono = ac3Frame({1, 13, 6, 2, 1, 0}, 418);
    const Bytes next = ac3Frame({1, 36, 6, 2, 1, 0}, 418);
    EXPECT_EQ(built(FourCC("ac-3"), cat({mono, next}), mono.size()),
              box("dac3", Bits().put(2, 1).put(5, 6).put(3, 2).put(3, 1).put(1, 0).put(5, 6).put(5, 0).padded()));
}

TEST(DolbySyncframe, Eac3DescribesTheSubstreamsOfItsFirstSample) {
    const Bytes main = eac3Frame({});
    const Bytes small = eac3Frame({.bytes = 1000, .acmod = 2, .lfeon = 0});
    // Lrs/Rrs in a dependent frame's custom channel map.
    const Bytes backs = eac3Frame({.strmtyp = 1, .bytes = 600, .acmod = 2, .lfeon = 0, .chanmap = 0x0200});
    const Bytes noMap = eac3Frame({.strmtyp = 1, .bytes = 600, .acmod = 2, .lfeon = 0});
    const Bytes second = eac3Frame({.substream = 1, .bytes = 800, .acmod = 1, .lfeon = 0});
    const Bytes core = ac3Frame({});  // 5.1 AC-3 at 448 kbit/s, 1792 bytes
    const Bytes withInfo = eac3Frame({.bsmod = 3});
    const struct {
        const char* what;
        Bytes leading;
        std::size_t firstSample;
        Bytes expected;
    } cases[] = {
        {"one independent substream", main, main.size(), dec3(448, {{0, 16, 0, 7, 1, 0, 0}})},
        {"its informational metadata", withInfo, withInfo.size(), dec3(448, {{0, 16, 3, 7, 1, 0, 0}})},
        // Frames of one bit rate differ in size at 44.1 kHz: the highest rate counts.
        {"the highest data rate of the samples read", cat({small, main, small}), small.size(),
         dec3(448, {{0, 16, 0, 2, 0, 0, 0}})},
        {"a dependent frame with a channel map", cat({main, backs}), main.size() + backs.size(),
         dec3(448, {{0, 16, 0, 7, 1, 1, 0x10}})},
        {"a dependent frame without one", cat({main, noMap}), main.size() + noMap.size(),
         dec3(448, {{0, 16, 0, 7, 1, 1, 2}})},
        {"a second independent substream", cat({main, second}), main.size() + second.size(),
         dec3(448, {{0, 16, 0, 7, 1, 0, 0}, {0, 16, 0, 1, 0, 0, 0}})},
        {"an AC-3 core with an E-AC-3 dependent frame", cat({core, backs}), core.size() + backs.size(),
         dec3(448, {{0, 8, 0, 7, 1, 1, 0x10}})},
        // The next sample begins with substream 0 again: not part of the first.
        {"the bytes of the next sample", cat({main, main}), 2 * main.size(), dec3(448, {{0, 16, 0, 7, 1, 0, 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(built(FourCC("ec-3"), c.leading, c.firstSample), c.expected);
    }
}

TEST(DolbySyncframe, AFirstFrameThatGivesNoConfigurationIsRefusedWithTheReason) {
    const Bytes ac3 = ac3Frame({});
    const struct {
        FourCC entry;
        Bytes frame;
        std::size_t firstSample;
        const char* clause;
    } cases[] = {
        {FourCC("ac-3"), zeros(1792), 1792, "has no syncword"},
        {FourCC("ac-3"), Bytes{0x0B, 0x77, 0x00}, 3, "is cut short"},
        {FourCC("ac-3"), ac3, 1000, "is cut short"},  // the sample ends inside the frame
        {FourCC("ac-3"), ac3Frame({.fscod = 3}, 256), 256, "has a reserved sample rate code"},
        {FourCC("ac-3"), ac3Frame({.frmsizecod = 38}), 64, "has a reserved frame size code"},
        {FourCC("ac-3"), ac3Frame({.bsid = 9}), 1792, "has bitstream id 9, which no decoder of either format reads"},
        {FourCC("ac-3"), ac3Frame({.bsid = 17}), 1792, "has bitstream id 17, which no decoder of either format reads"},
        {FourCC("ac-3"), eac3Frame({}), 1792, "is E-AC-3, not AC-3"},
        {FourCC("ec-3"), eac3Frame({.strmtyp = 1}), 1792, "is not the first independent substream"},
        {FourCC("ec-3"), eac3Frame({.substream = 2}), 1792, "is not the first independent substream"},
        {FourCC("ec-3"), eac3Frame({.strmtyp = 3}), 1792, "has a reserved stream type"},
        {FourCC("ec-3"), eac3Frame({.bytes = 2}), 1792, "declares a frame shorter than its header"},
        {FourCC("ec-3"), eac3Frame({.fscod = 3, .numblkscod = 3}), 1792, "has a reserved sample rate code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clause);
        EXPECT_EQ(built(c.entry, c.frame, c.firstSample),
                  text("refused: The audio format '" + c.entry.printable() +
                       "' has no configuration box, and the first frame of its track " + c.clause +
                       ", so it cannot be stored in MP4 without re-encoding."));
    }
}

// ffmpeg's QuickTime AC-3 entry: version 1, a `wave` with `frma` and
// whatever configuration it could write, then a terminator.
Bytes ac3Entry(const Bytes& inWave) {
    const Bytes wave = box("wave", cat({box("frma", text("ac-3")), inWave, zeros(8)}));
    return cat({u32(std::uint32_t(8 + 28 + 16 + wave.size())), text("ac-3"), zeros(6), u16(1), u16(1), u16(0),
                zeros(4), u16(6), u16(16), u16(0xFFFE), u16(0), u32(48000u << 16), u32(1536), u32(0), u32(0),
                u32(2), wave});
}

TEST(DolbySyncframe, TheSoundEntryGetsTheBoxOnlyWhenItHasNone) {
    const Bytes isoFields = cat({zeros(6), u16(1), zeros(8), u16(6), u16(16), u16(0), u16(0), u32(48000u << 16)});
    const Bytes frame = ac3Frame({});
    const Bytes rebuilt = box("dac3", Bytes{0x10, 0x3D, 0xE0});
    const Bytes own = box("dac3", Bytes{0x10, 0x11, 0x40});  // another layout: kept as it is

    auto translated = translatedSampleEntryBytes(FourCC("soun"), ac3Entry({}), {frame, frame.size()});
    ASSERT_TRUE(translated) << translated.failure().reason;
    EXPECT_EQ(*translated, box("ac-3", cat({isoFields, rebuilt})));

    translated = translatedSampleEntryBytes(FourCC("soun"), ac3Entry(own), {frame, frame.size()});
    ASSERT_TRUE(translated) << translated.failure().reason;
    EXPECT_EQ(*translated, box("ac-3", cat({isoFields, own})));

    // A track without samples has nothing to build it from.
    translated = translatedSampleEntryBytes(FourCC("soun"), ac3Entry({}));
    ASSERT_TRUE(translated) << translated.failure().reason;
    EXPECT_EQ(*translated, box("ac-3", isoFields));
}

TEST(DolbySyncframe, ATrackWithAnotherDescriptionBesideAnEntryWithoutTheBoxIsRefused) {
    TrackPlan track = trackPlan("soun", cat({ac3Entry({}), ac3Entry(box("dac3", Bytes{0x10, 0x3D, 0xE0}))}),
                                {1792, 1792}, 1, 0);
    MoviePlan plan;
    plan.tracks.push_back(track);
    Bytes file = buildQuickTimeMovie(plan);
    // Two descriptions in the stsd.
    const std::string stsd = "stsd";
    const auto at = std::search(file.begin(), file.end(), stsd.begin(), stsd.end()) - file.begin();
    file[std::size_t(at) + 11] = 2;
    MemoryByteSource source(file);
    auto movie = readMovie(source, ReadScope::Descriptions);
    ASSERT_TRUE(movie) << movie.failure().reason;
    const auto refused = incompatibilityOf(**movie);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), Refusal::IncompatibleAudio);
    EXPECT_EQ(refused->reason,
              "The audio format 'ac-3' without a configuration box, in a track with more than one sample "
              "description, cannot be stored in MP4 without re-encoding.");
}

}  // namespace
}  // namespace tavrelin::media::test
