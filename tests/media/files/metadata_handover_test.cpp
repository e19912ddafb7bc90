// The app gathers every movie-level item the asset offers (its own list, then
// each format's items not yet in it) and hands them to the export. The
// output must then carry the same metadata as the source, as ExifTool reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "media/files/support/conversion_workspace.h"
#include "media/files/support/export_runner.h"
#include "media/files/support/independent_readers.h"
#include "platform/media/media_services.h"

namespace tavrelin::mediatests {
namespace {

// Each case names a fixture, the library it comes from, and one item the asset must list under the
// given format, so the per-format lookup is checked against a known key and not only against the
// asset's own list.
struct MovieWithMetadata {
    const char* name;
    FixtureSource source;
    const char* format;  // the format one known item must be offered in
    const char* key;     // its key
};

// Lets gtest print a case by its file name alone in failure messages.
void PrintTo(const MovieWithMetadata& movie, std::ostream* os) { *os << movie.name; }

// Generated, committed and real fixtures; the real ones may be missing from a checkout, and the
// test then skips them.
const std::vector<MovieWithMetadata> kMovies{
    {"gen_udta_location.mov", FixtureSource::Generated, MetadataFormatQuickTimeUserData, "\xA9xyz"},
    {"quirk_quicktime_moov_meta.mov", FixtureSource::Committed, MetadataFormatQuickTimeMetadata,
     "com.apple.quicktime.location.ISO6709"},
    {"ios_iphone6_with-gps.mov", FixtureSource::Real, MetadataFormatQuickTimeMetadata,
     "com.apple.quicktime.location.ISO6709"},
    {"ios_iphone14pro_dolbyvision_hevc.mov", FixtureSource::Real, MetadataFormatQuickTimeMetadata,
     "com.apple.quicktime.location.accuracy.horizontal"},
    {"apple_coremedia_h264i_tmcd_2997.mov", FixtureSource::Real, MetadataFormatQuickTimeMetadata,
     "com.apple.quicktime.title"},
};

// ExifTool's lines of the three metadata groups, each tagged with its group and kept in this fixed
// group order, so two files compare equal only when every group holds the same lines in the same
// order, and an item that lands in another group shows as a difference.
std::vector<std::string> metadataGroups(const std::vector<ExifEntry>& entries) {
    std::vector<std::string> result;
    for (const char* group : {"Keys", "UserData", "ItemList"})
        for (const auto& line : exifGroup(entries, group)) result.push_back(std::string(group) + ":" + line);
    return result;
}

class MetadataHandover : public ::testing::TestWithParam<MovieWithMetadata> {};

TEST_P(MetadataHandover, OffersEveryItemAndTheOutputCarriesThemAll) {
    const auto& movie = GetParam();
    ConversionWorkspace work(movie.source, movie.name);
    // Only a missing real fixture is skipped; a generated or committed one that is not ready fails
    // the test.
    if (!work.ready()) {
        if (movie.source == FixtureSource::Real) GTEST_SKIP() << work.why();
        FAIL() << work.why();
    }

    // What the asset offers, format by format.
    const auto asset = defaultMediaServices().URLAssetWithURL(FileURL::fileURLWithPath(work.source().string(), false));
    ASSERT_TRUE(asset);
    const auto all = asset->metadata();
    const auto formats = asset->availableMetadataFormats();
    // The set drops repeats, so its size falls below the list's when any format is listed twice.
    EXPECT_EQ(std::set<std::string>(formats.begin(), formats.end()).size(), formats.size()) << "a format listed twice";
    for (const auto& format : formats) {
        const auto items = asset->metadataForFormat(format);
        EXPECT_FALSE(items.empty()) << format << " listed without items";
        for (const auto& item : items) {
            EXPECT_EQ(item.format, format);
            // Every item of a format must also be in the asset's own list, which makes that list
            // hold all the per-format items.
            EXPECT_NE(std::find(all.begin(), all.end(), item), all.end()) << "an item of " << format << " missing";
        }
    }
    const auto known = asset->metadataForFormat(movie.format);
    EXPECT_TRUE(std::any_of(known.begin(), known.end(), [&](const MetadataItem& i) { return i.key == movie.key; }))
        << "no item " << movie.key << " in " << movie.format;
    const auto merged = mergedMetadata(*asset);
    // With the check above, an equal size means the merge found no item beyond the asset's own
    // list.
    EXPECT_EQ(merged.size(), all.size()) << "the per-format lists hold items the asset's own list lacks";

    // Handed over, they come out as they went in.
    std::string why;
    const auto sourceExif = exifEntries(work.source(), why);
    // An empty list means ExifTool failed, with its reason in `why`.
    ASSERT_FALSE(sourceExif.empty()) << why;
    ASSERT_FALSE(metadataGroups(sourceExif).empty()) << "the source has no metadata to compare";
    const auto outcome = exportToMPEG4(work.source(), work.output());
    ASSERT_EQ(outcome.status, ExportStatus::Completed) << describe(outcome);
    // The export counts the items it was handed, which must be exactly the merged list.
    EXPECT_EQ(outcome.metadataItems, merged.size());
    const auto outputExif = exifEntries(work.output(), why);
    ASSERT_FALSE(outputExif.empty()) << why;
    // The output must hold every group's lines as the source does, none added, lost or moved.
    EXPECT_EQ(metadataGroups(outputExif), metadataGroups(sourceExif));
}

INSTANTIATE_TEST_SUITE_P(Movies, MetadataHandover, ::testing::ValuesIn(kMovies), [](const auto& info) {
    return testNameOf(info.param.name);
});

}  // namespace
}  // namespace tavrelin::mediatests
