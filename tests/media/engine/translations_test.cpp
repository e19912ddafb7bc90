/*
 * Checks the translations that turn QuickTime track parts into ISO ones by comparing the bytes
 * each writes, through written, with bytes built by hand. Sound entries of each version, handler
 * names and the hdlr box, Mac language codes in mdhd and data references are covered in turn.
 * Refusals are told apart by FailureKind, and by their reason text where a case pins it.
 */
#include <gtest/gtest.h>

#include "box_bytes.h"
#include "written_box.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/export_session.h"
#include "platform/media/source/language_codes.h"
#include "platform/media/codecs/sound_entry.h"
#include "platform/media/header/track_boxes.h"
#include "quicktime_movie.h"

namespace tavrelin::media::test {
namespace {

// The ISO v0 audio entry expected for `channels` at `rate` Hz with esds as its only child.
Bytes isoAudioEntry(std::uint16_t channels, std::uint32_t rate) {
    // Data reference 1, zero version, revision and vendor, a sample size of 16 and the rate as
    // 16.16, so rate << 16 must fit 32 bits: 48000 gives 3,145,728,000.
    return box("mp4a", cat({zeros(6), u16(1), u16(0), u16(0), zeros(4), u16(channels), u16(16), u16(0), u16(0),
                            u32(rate << 16), esdsBox()}));
}

TEST(SoundEntry, VersionOneBecomesIsoVersionZeroWithEsdsOutOfWave) {
    const Bytes source = soundEntryV1WithWave(esdsBox());
    auto entry = translateSoundEntry(source);
    ASSERT_TRUE(entry) << entry.failure().reason;
    EXPECT_EQ(written(*entry), isoAudioEntry(2, 48000));
}

TEST(SoundEntry, VersionTwoTakesChannelsAndRateFromItsOwnFields) {
    const Bytes source = soundEntryV2WithWave(esdsBox(), 44100.0, 6);
    auto entry = translateSoundEntry(source);
    ASSERT_TRUE(entry) << entry.failure().reason;
    EXPECT_EQ(written(*entry), isoAudioEntry(6, 44100));
}

TEST(SoundEntry, VersionTwoAboveSixteenBitRatesIsRefused) {
    // 96000 does not fit the 16-bit integer part of the 16.16 rate, whose largest value is 65535,
    // so the entry is refused as Incompatible.
    auto entry = translateSoundEntry(soundEntryV2WithWave(esdsBox(), 96000.0, 2));
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.failure().kind, FailureKind::Incompatible);
}

TEST(SoundEntry, VersionZeroKeepsOtherChildrenAndDropsChan) {
    const Bytes btrt = box("btrt", zeros(12));
    // A version 0 source with one channel at 48000; chan, a full box, is left out, while btrt
    // keeps its place after esds.
    const Bytes source = box("mp4a", cat({zeros(6), u16(1), zeros(8), u16(1), u16(16), u16(0), u16(0),
                                          u32(48000u << 16), esdsBox(), fullBox("chan", 0, zeros(12)), btrt}));
    auto entry = translateSoundEntry(source);
    ASSERT_TRUE(entry);
    const Bytes expected = box("mp4a", cat({zeros(6), u16(1), zeros(8), u16(1), u16(16), u16(0), u16(0),
                                            u32(48000u << 16), esdsBox(), btrt}));
    EXPECT_EQ(written(*entry), expected);
}

TEST(SoundEntry, DamagedEntriesFail) {
    // Ten bytes cannot hold the 28 bytes of sound fields.
    EXPECT_FALSE(translateSoundEntry(box("mp4a", zeros(10))));
    // Version 2's own channel count past what ISO's 16-bit field holds.
    const auto tooManyChannels = translateSoundEntry(soundEntryV2WithWave(esdsBox(), 48000, 0x10000));
    ASSERT_FALSE(tooManyChannels);
    EXPECT_EQ(tooManyChannels.failure().reason, "an audio sample description is damaged");
    // The 28 bytes of fields are whole, but the child declares 99 bytes where only 8 remain.
    const Bytes badChild = box("mp4a", cat({zeros(6), u16(1), zeros(20), cat({u32(99), text("esds")})}));
    EXPECT_FALSE(translateSoundEntry(badChild));
}

struct NameCase {
    Bytes field;
    std::string name;
};

TEST(Handler, NamesBecomeNulTerminatedUtf8) {
    // A leading byte counts as a Pascal length only where that many bytes follow, and zero padding
    // after the name is dropped; 3 with just two letters after it makes the whole field a C
    // string, the length byte included.
    const std::vector<NameCase> cases = {
        {cat({Bytes{12}, text("VideoHandler")}), "VideoHandler"},          // Pascal
        {cat({Bytes{5}, text("Sound"), Bytes{0, 0}}), "Sound"},           // Pascal, zero padded
        {cat({text("VideoHandler"), Bytes{0}}), "VideoHandler"},          // C string
        {text("NoTerminator"), "NoTerminator"},                           // C string without NUL
        {Bytes{0}, ""},                                                   // empty Pascal
        {Bytes{}, ""},                                                    // no name at all
        {cat({Bytes{3}, text("ab")}), std::string("\3ab")},               // length too long: a C string
    };
    for (const auto& c : cases) EXPECT_EQ(handlerName(c.field), c.name);

    // A QuickTime hdlr payload: component type, subtype, manufacturer, two flag words and a
    // 16-byte Pascal name. The ISO form keeps only the subtype as its handler type, zeroes the
    // next 12 bytes and ends the name with a NUL.
    const Bytes source = cat({u32(0), text("mhlr"), text("vide"), text("appl"), u32(0x40000000), u32(0x10000),
                              Bytes{16}, text("Core Media Video")});
    const Bytes expected = fullBox("hdlr", 0, cat({u32(0), text("vide"), zeros(12), text("Core Media Video"), Bytes{0}}));
    EXPECT_EQ(written(translateHandler(source)), expected);
}

TEST(MediaHeader, MacLanguageCodesBecomeIsoCodes) {
    // Mac codes map to three-letter codes; 0x7FFF, 100 and 200 all become und.
    const std::vector<std::pair<std::uint16_t, const char*>> cases = {
        {0, "eng"}, {1, "fra"}, {2, "ger"}, {11, "jpn"}, {32, "rus"}, {128, "wel"},
        {0x7FFF, "und"}, {100, "und"}, {200, "und"},
    };
    for (const auto& [mac, iso] : cases) EXPECT_EQ(isoPackedLanguage(mac), packLanguage(iso)) << mac;
    // A value that already packs three ISO letters is kept as it is.
    EXPECT_EQ(isoPackedLanguage(packLanguage("deu")), packLanguage("deu"));
    // Each letter minus 0x60 in five bits: u, n and d give 21, 14 and 4, and 21<<10 | 14<<5 | 4 is
    // 0x55C4.
    EXPECT_EQ(packLanguage("und"), 0x55C4);

    // Only the language changes; version 1 places it after 64-bit times.
    const Bytes v0 = cat({u32(0), u32(1), u32(2), u32(600), u32(3), u16(2), u16(0)});
    // Mac code 2 becomes ger; every other byte, the version word included, is copied.
    EXPECT_EQ(written(*translateMediaHeader(v0)),
              box("mdhd", cat({u32(0), u32(1), u32(2), u32(600), u32(3), u16(packLanguage("ger")), u16(0)})));
    // 0x7FFF in version 1 becomes und, 0x55C4.
    const Bytes v1 = cat({u32(0x01000000), u64(1), u64(2), u32(600), u64(3), u16(0x7FFF), u16(0)});
    EXPECT_EQ(written(*translateMediaHeader(v1)),
              box("mdhd", cat({u32(0x01000000), u64(1), u64(2), u32(600), u64(3), u16(0x55C4), u16(0)})));
    // Cut inside its times, and cut right before the language: each check
    // on its own.
    for (const Bytes& cut : {cat({u32(0), u32(1)}), cat({u32(0), u32(1), u32(2), u32(600), u32(3)})}) {
        // Eight bytes end inside the times, and twenty end right after the duration, before the
        // language.
        const auto translated = translateMediaHeader(cut);
        ASSERT_FALSE(translated);
        EXPECT_EQ(translated.failure().reason, "a media header is truncated");
    }
}

// Flag 1 means this file whatever the entry's type, and whatever record
// follows the flags.
TEST(DataReferences, SelfContainedBecomesUrlWithFlagOne) {
    // Five entries of different types, one unknown with extra bytes and one alias with a path,
    // each becoming the same 12-byte url box with flag 1.
    const Bytes source = cat({u32(0), u32(5), box("alis", u32(1)), box("url ", u32(1)), box("rsrc", u32(1)),
                              box("zq9x", cat({u32(1), Bytes{0xDE, 0xAD}})),
                              box("alis", cat({u32(1), text("/Volumes/Media/clip.mov")}))});
    auto dref = translateDataReferences(source);
    ASSERT_TRUE(dref);
    const Bytes self = box("url ", u32(1));
    EXPECT_EQ(written(*dref), fullBox("dref", 0, cat({u32(5), self, self, self, self, self})));
}

TEST(DataReferences, ReferencesToOtherFilesAreRefused) {
    // Any entry without flag 1 refuses the whole box, even when it sits next to a self-contained
    // one.
    const std::vector<Bytes> cases = {
        cat({u32(0), u32(1), box("alis", cat({u32(0), text("/Volumes/Media/clip.mov")}))}),
        cat({u32(0), u32(1), box("url ", cat({u32(0), text("http://example.com/a.mov"), Bytes{0}}))}),
        cat({u32(0), u32(1), box("rsrc", cat({u32(0), text("clip.rsrc")}))}),
        cat({u32(0), u32(2), box("url ", u32(1)), box("zq9x", u32(0))}),
    };
    for (const auto& c : cases) {
        auto dref = translateDataReferences(c);
        ASSERT_FALSE(dref);
        EXPECT_EQ(dref.failure().kind, FailureKind::Incompatible);
    }
    // A count of 1000 with no entries after it is damage, not incompatibility.
    EXPECT_EQ(translateDataReferences(cat({u32(0), u32(1000)})).failure().kind, FailureKind::Unreadable);
}

}  // namespace
}  // namespace tavrelin::media::test
