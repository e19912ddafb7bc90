/*
 * Checks the conversion between FileURL paths and file-scheme URI strings in both directions: the
 * first test pairs each path with its exact URI and decodes it back, and the second decodes URI
 * strings alone and checks which ones are refused.
 */
#include <gtest/gtest.h>

#include "platform/file_uri.h"

namespace tavrelin {
namespace {

// Space, '#', '%' and '?' become %20, %23, %25 and %3F, every non-ASCII byte becomes uppercase %XX
// whether or not the bytes form valid UTF-8, and a trailing slash survives.
TEST(FileURI, EncodesEveryByteThatNeedsItAndComesBackUnchanged) {
    const struct {
        std::string path;
        std::string uri;
    } cases[] = {
        {"/tmp/a.mov", "file:///tmp/a.mov"},
        {"/Home Movies/#1 100%?.mov", "file:///Home%20Movies/%231%20100%25%3F.mov"},
        {"/t/\xC3\xA9t\xC3\xA9.mov", "file:///t/%C3%A9t%C3%A9.mov"},
        {"/t/\xFF\xFE-not-utf8.mov", "file:///t/%FF%FE-not-utf8.mov"},
        {"/t/folder/", "file:///t/folder/"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        EXPECT_EQ(fileURIForURL(FileURL(each.path)), each.uri);
        const auto back = fileURLForURI(each.uri);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->absoluteString(), each.path);
    }
}

// The host must be empty or localhost in any case; a query, fragment, encoded NUL or bad escape
// refuses the URI, while %2f decodes into a real separator.
TEST(FileURI, TakesOnlyLocalFileURIs) {
    const struct {
        const char* uri;
        const char* path;  // nullptr: refused
    } cases[] = {
        {"file://localhost/tmp/a.mov", "/tmp/a.mov"},
        {"FILE:///tmp/a.mov", "/tmp/a.mov"},
        {"file:/tmp/a.mov", "/tmp/a.mov"},
        {"file://LocalHost/tmp/a%2fb.mov", "/tmp/a/b.mov"},
        {"file://elsewhere/tmp/a.mov", nullptr},
        {"file://localhost.example/tmp/a.mov", nullptr},
        {"https://example.org/a.mov", nullptr},
        {"smb://server/share/a.mov", nullptr},
        {"/tmp/a.mov", nullptr},
        {"file:relative.mov", nullptr},
        {"file://", nullptr},
        {"file:///tmp/a.mov?download", nullptr},
        {"file:///tmp/a.mov#t=10", nullptr},
        {"file:///tmp/%00.mov", nullptr},
        {"file:///tmp/%zz.mov", nullptr},
        {"file:///tmp/a%2", nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.uri);
        const auto url = fileURLForURI(each.uri);
        if (!each.path) {
            EXPECT_FALSE(url);
            continue;
        }
        ASSERT_TRUE(url);
        EXPECT_EQ(url->path(), each.path);
    }
}

}  // namespace
}  // namespace tavrelin
