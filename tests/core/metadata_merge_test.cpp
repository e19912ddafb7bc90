#include <gtest/gtest.h>

#include "core/fakes.h"

namespace tavrelin::test {
namespace {

MetadataItem item(const std::string& key, const std::string& format = MetadataFormatQuickTimeMetadata) {
    return MetadataItem{format, key, 1, 0, {key.begin(), key.end()}};
}

TEST(AllMetadataForAsset, MetadataFirstThenNewItemsFormatByFormat) {
    Harness h;
    FakeAsset asset;
    asset.all = {item("P"), item("Q"), item("P")};
    asset.formats = {"one", "two"};
    asset.byFormat["one"] = {item("P"), item("R"), item("R")};
    asset.byFormat["two"] = {item("R"), item("S")};
    const std::vector<MetadataItem> expected{item("P"), item("Q"), item("P"), item("R"), item("S")};
    EXPECT_EQ(h.delegate->allMetadataForAsset(asset), expected);
}

TEST(AllMetadataForAsset, ItemsDifferingInAnyFieldAreDistinct) {
    Harness h;
    FakeAsset asset;
    MetadataItem base = item("K");
    MetadataItem otherFormat = base, otherType = base, otherLocale = base, otherValue = base;
    otherFormat.format = MetadataFormatQuickTimeUserData;
    otherType.dataType = 23;
    otherLocale.locale = 0x15C7;
    otherValue.value.push_back(0);
    asset.formats = {"f"};
    asset.byFormat["f"] = {base, otherFormat, otherType, otherLocale, otherValue, base};
    EXPECT_EQ(h.delegate->allMetadataForAsset(asset).size(), 5u);
    EXPECT_TRUE(h.delegate->allMetadataForAsset(FakeAsset{}).empty());
}

TEST(CopyFileDates, CopiesWhatIsThereAndNothingForAMissingSource) {
    Harness h;
    h.files.dates["/s/one.mov"] = FileDates{std::nullopt, timespec{42, 0}};
    h.delegate->copyFileDatesFrom(FileURL("/s/one.mov"), FileURL("/o/one.mp4"));
    ASSERT_EQ(h.files.dateSets.size(), 1u);
    EXPECT_FALSE(h.files.dates["/o/one.mp4"].creationDate);
    EXPECT_EQ(h.files.dates["/o/one.mp4"].modificationDate->tv_sec, 42);

    h.delegate->copyFileDatesFrom(FileURL("/s/gone.mov"), FileURL("/o/gone.mp4"));
    h.files.dates["/s/none.mov"] = FileDates{};
    h.delegate->copyFileDatesFrom(FileURL("/s/none.mov"), FileURL("/o/none.mp4"));
    EXPECT_EQ(h.files.dateSets.size(), 1u);
}

}  // namespace
}  // namespace tavrelin::test
