/*
 * Tests how allMetadataForAsset builds one list from the asset's own list and its per-format
 * lists: the own list comes back unchanged, duplicates included, then each format's items, in the
 * order the asset names its formats, are appended only if no equal item is already in the result.
 * Items count as equal only when every field matches. A child process checks that the merge stays
 * fast on a large input, and copyFileDatesFrom is checked for what it sets on the output.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

// The value bytes are the key's characters, with data type 1 and locale 0, so two items made from
// one key and format compare equal.
MetadataItem item(const std::string& key, const std::string& format = MetadataFormatQuickTimeMetadata) {
    return MetadataItem{format, key, 1, 0, {key.begin(), key.end()}};
}

// The base is taken by value, so each constant below is a copy of K changed in exactly one field.
MetadataItem with(MetadataItem base, void (*change)(MetadataItem&)) {
    change(base);
    return base;
}

struct MergeCase {
    const char* name;
    std::vector<MetadataItem> all;  // the asset's own list
    // A vector of pairs rather than a map keeps the order the asset lists its formats in, which
    // decides where new items land.
    std::vector<std::pair<std::string, std::vector<MetadataItem>>> formats;
    std::vector<MetadataItem> expected;
};

class AllMetadataForAssetTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(AllMetadataForAssetTest, KeepsTheOwnListThenAddsNewItemsFormatByFormat) {
    const auto& c = GetParam();
    Harness h;
    FakeAsset asset;
    asset.all = c.all;
    // Formats are listed in case order, and each one's items are stored under its name.
    for (const auto& [format, items] : c.formats) {
        asset.formats.push_back(format);
        asset.byFormat[format] = items;
    }
    EXPECT_EQ(h.delegate->allMetadataForAsset(asset), c.expected);
}

const MetadataItem K = item("K");
const MetadataItem KOtherFormat = with(K, [](MetadataItem& i) { i.format = MetadataFormatQuickTimeUserData; });
const MetadataItem KOtherKey = with(K, [](MetadataItem& i) { i.key = "L"; });
const MetadataItem KOtherType = with(K, [](MetadataItem& i) { i.dataType = 23; });
const MetadataItem KOtherLocale = with(K, [](MetadataItem& i) { i.locale = 0x15C7; });
// One extra zero byte, so a value that merely starts with K's value is still a distinct item.
const MetadataItem KLongerValue = with(K, [](MetadataItem& i) { i.value.push_back(0); });
const MetadataItem KEmptyValue = with(K, [](MetadataItem& i) { i.value.clear(); });

INSTANTIATE_TEST_SUITE_P(
    Cases, AllMetadataForAssetTest,
    ::testing::Values(
        MergeCase{"NothingAtAll", {}, {}, {}},
        MergeCase{"OwnListAlone", {item("P"), item("Q")}, {}, {item("P"), item("Q")}},
        MergeCase{"FormatsAlone", {}, {{"one", {item("R")}}, {"two", {item("S")}}}, {item("R"), item("S")}},
        MergeCase{"OwnListFirstThenNewItems",
                  {item("P"), item("Q")},
                  {{"one", {item("P"), item("R"), item("R")}}, {"two", {item("R"), item("S")}}},
                  {item("P"), item("Q"), item("R"), item("S")}},
        MergeCase{"DuplicatesOfTheOwnListKept",
                  {item("P"), item("Q"), item("P"), item("P")},
                  {{"one", {item("P"), item("Q"), item("T")}}},
                  {item("P"), item("Q"), item("P"), item("P"), item("T")}},
        MergeCase{"SameItemUnderSeveralFormatsOnce",
                  {},
                  {{"one", {item("A"), item("B")}}, {"two", {item("B"), item("A"), item("C")}}, {"three", {item("C")}}},
                  {item("A"), item("B"), item("C")}},
        MergeCase{"FormatOrderDecidesPlaces",
                  {item("Z")},
                  {{"two", {item("Y"), item("X")}}, {"one", {item("X"), item("W")}}},
                  {item("Z"), item("Y"), item("X"), item("W")}},
        MergeCase{"ItemsDifferingInAnyFieldAreDistinct",
                  {},
                  {{"f", {K, KOtherFormat, KOtherKey, KOtherType, KOtherLocale, KLongerValue, KEmptyValue, K}},
                   {"g", {KEmptyValue, KOtherLocale, KOtherFormat}}},
                  {K, KOtherFormat, KOtherKey, KOtherType, KOtherLocale, KLongerValue, KEmptyValue}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs in a child of its own: ends with 0 when the merge of 80,000 distinct
// user-data items, each also listed under its format, gives them back once.
[[noreturn]] void mergeEightyThousandItemsUnderACpuLimit(rlim_t seconds) {
    // Soft limit at the budget, hard limit one second later; past the soft limit the kernel sends
    // SIGXCPU, which by default kills the child so it never exits with 0.
    const rlimit cpu{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    FakeAsset asset;
    for (int i = 0; i < 80000; ++i)
        asset.all.push_back(item(std::string("k").append(std::to_string(i)), MetadataFormatQuickTimeUserData));
    asset.formats = {MetadataFormatQuickTimeUserData};
    // Every own item is listed again under its format, so each of the 80,000 lookups finds a match
    // and the expected result is exactly the own list.
    asset.byFormat[MetadataFormatQuickTimeUserData] = asset.all;
    Harness h;
    // _Exit ends the child at once with the result code, skipping destructors and exit handlers.
    std::_Exit(h.delegate->allMetadataForAsset(asset) == asset.all ? 0 : 1);
}

// A movie with tens of thousands of user-data items must not stall the job
// start: the merge has to stay linear. The bound is the child's CPU time, so
// a busy machine cannot make it fail; a quadratic merge needs minutes here.
TEST(AllMetadataForAsset, EightyThousandItemsMergeWithinACpuBudget) {
    // EXPECT_EXIT runs the function in a child process; the empty pattern accepts any standard
    // error output.
    EXPECT_EXIT(mergeEightyThousandItemsUnderACpuLimit(10), ::testing::ExitedWithCode(0), "");
}

TEST(CopyFileDates, CopiesWhatIsThereAndNothingForAMissingSource) {
    Harness h;
    // The source has a modification date only, so the output should receive that date and no
    // creation date.
    h.files.dates["/s/one.mov"] = FileDates{std::nullopt, timespec{42, 0}};
    h.delegate->copyFileDatesFrom(FileURL("/s/one.mov"), FileURL("/o/one.mp4"));
    ASSERT_EQ(h.files.dateSets.size(), 1u);
    EXPECT_FALSE(h.files.dates["/o/one.mp4"].creationDate);
    EXPECT_EQ(h.files.dates["/o/one.mp4"].modificationDate->tv_sec, 42);

    // A missing source and a source with no dates at all both lead to no set call, so the count
    // stays at one.
    h.delegate->copyFileDatesFrom(FileURL("/s/gone.mov"), FileURL("/o/gone.mp4"));
    h.files.dates["/s/none.mov"] = FileDates{};
    h.delegate->copyFileDatesFrom(FileURL("/s/none.mov"), FileURL("/o/none.mp4"));
    EXPECT_EQ(h.files.dateSets.size(), 1u);
}

}  // namespace
}  // namespace tavrelin::test
