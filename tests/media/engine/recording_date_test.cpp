// The dates a recording without an index may hold itself, as movie headers
// count them (seconds since 1904 in UTC).
#include <gtest/gtest.h>

#include "platform/media/rebuild/recording_date.h"

namespace tavrelin::media {
namespace {

TEST(RecordingDate, ISODatesAreReadWithTheirZoneAndAnythingElseIsPassedOver) {
    // 2021-06-05T08:20:30Z, seconds since 1904.
    constexpr std::uint64_t moment = 3705726030;
    struct Case {
        const char* text;
        std::optional<std::uint64_t> seconds;
    };
    const Case cases[] = {
        {"2021-06-05T08:20:30Z", moment},
        {"2021-06-05T10:20:30+02:00", moment},
        {"2021-06-05T04:20:30-0400", moment},
        {"2021-06-05T08:20:30.25", moment},  // no zone: taken as UTC
        {"2021-06-05 08:20:30", moment},
        {"1904-01-01T00:00:01Z", 1},
        {"2021-13-05T08:20:30Z", std::nullopt},
        {"2021:06:05 08:20:30", std::nullopt},
        {"2021-06-05T08:20:30+2", std::nullopt},
        {"2021-06-05", std::nullopt},
        {"1903-12-31T23:59:59Z", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(secondsSince1904(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace tavrelin::media
