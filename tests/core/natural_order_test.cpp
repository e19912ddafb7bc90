/*
 * Checks that naturalLess orders file names by the value of their digit runs and by letters with
 * case folded, and falls back to raw byte order when names are otherwise equal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/natural_order.h"

namespace tavrelin::test {
namespace {

TEST(NaturalOrder, SortsNamesAsFileManagersDo) {
    struct Case {
        const char* what;
        std::vector<std::string> given;
        std::vector<std::string> sorted;
    };
    // Where digit values or folded letters tie, bytes decide: "f001" comes before "f01" because
    // '0' sorts before '1', and "CLIP" before "clip" because upper case bytes are lower.
    const Case cases[] = {
        {"numbers by value", {"clip10.mov", "clip2.mov", "clip1.mov"}, {"clip1.mov", "clip2.mov", "clip10.mov"}},
        {"letter case folded", {"b.mov", "C.mov", "A.mov"}, {"A.mov", "b.mov", "C.mov"}},
        {"camera names", {"IMG_0100.MOV", "IMG_0009.MOV", "IMG_0010.MOV"}, {"IMG_0009.MOV", "IMG_0010.MOV", "IMG_0100.MOV"}},
        {"leading zeros tie by bytes", {"f1.mov", "f01.mov", "f001.mov"}, {"f001.mov", "f01.mov", "f1.mov"}},
        {"case alone ties by bytes", {"clip.mov", "CLIP.mov", "Clip.mov"}, {"CLIP.mov", "Clip.mov", "clip.mov"}},
        {"a shorter name first", {"clip 2.mov", "clip.mov", "clip"}, {"clip", "clip 2.mov", "clip.mov"}},
        {"several numbers", {"t2-10.mov", "t2-9.mov", "t10-1.mov"}, {"t2-9.mov", "t2-10.mov", "t10-1.mov"}},
        {"numbers past 64 bits", {"x100000000000000000000001", "x99999999999999999999999"},
         {"x99999999999999999999999", "x100000000000000000000001"}},
        {"other bytes as they are", {"\xC3\xA9t\xC3\xA9.mov", "zoo.mov", "abc.mov"}, {"abc.mov", "zoo.mov", "\xC3\xA9t\xC3\xA9.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names = c.given;
        // naturalLess is used directly as the sort comparator, so it must be a strict weak
        // ordering.
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return naturalLess(a, b); });
        EXPECT_EQ(names, c.sorted);
        // No name may be less than itself; std::sort needs this irreflexivity to behave correctly.
        for (const auto& name : names) EXPECT_FALSE(naturalLess(name, name));
    }
}

}  // namespace
}  // namespace tavrelin::test
