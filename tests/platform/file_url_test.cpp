/*
 * Checks FileURL's text-based path operations and the chain of calls that places a converted file
 * in a sibling "MP4 Converted" folder. A trailing slash marks a folder: absoluteString keeps it
 * and path() drops it.
 */
#include <gtest/gtest.h>

#include "platform/file_url.h"

namespace tavrelin {
namespace {

// One row per input path; each later field is the expected result of one FileURL call in the loop.
struct UrlCase {
    std::string url;
    std::string name;
    std::string extension;
    std::string standardized;
    std::string parent;
    std::string withoutExtension;
};

// Only standardizedURL resolves ".", ".." and doubled slashes, dropping ".." above the root;
// parent and extension removal work on the text as written. A name whose only dot leads it, like
// ".mov" or "..mov", keeps that dot when the extension is removed, while "a." loses its own.
TEST(FileURL, Operations) {
    const std::vector<UrlCase> cases{
        {"/Movies/clip.MOV", "clip.MOV", "MOV", "/Movies/clip.MOV", "/Movies/", "/Movies/clip"},
        {"/Movies/trip/../clip.mov", "clip.mov", "mov", "/Movies/clip.mov", "/Movies/trip/../", "/Movies/trip/../clip"},
        {"/a/./b//c.d.mov", "c.d.mov", "mov", "/a/b/c.d.mov", "/a/./b//", "/a/./b//c.d"},
        {"/../x/../../y.mov", "y.mov", "mov", "/y.mov", "/../x/../../", "/../x/../../y"},
        {"/Trip/noext", "noext", "", "/Trip/noext", "/Trip/", "/Trip/noext"},
        {"/Trip/MP4 Converted/", "MP4 Converted", "", "/Trip/MP4 Converted/", "/Trip/", "/Trip/MP4 Converted/"},
        {"/caf\xE9/\xE6\x97\xA5.mov", "\xE6\x97\xA5.mov", "mov", "/caf\xE9/\xE6\x97\xA5.mov", "/caf\xE9/", "/caf\xE9/\xE6\x97\xA5"},
        // Taking the extension off must never leave a name that means the folder.
        {"/Trip/.mov", ".mov", "mov", "/Trip/.mov", "/Trip/", "/Trip/.mov"},
        {"/Trip/..mov", "..mov", "mov", "/Trip/..mov", "/Trip/", "/Trip/..mov"},
        {"/Trip/a.", "a.", "", "/Trip/a.", "/Trip/", "/Trip/a"},
        {"/Trip/.", ".", "", "/Trip/", "/Trip/", "/Trip/."},
        {"/Trip/..", "..", "", "/", "/Trip/", "/Trip/.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const FileURL url(c.url);
        EXPECT_EQ(url.lastPathComponent(), c.name);
        EXPECT_EQ(url.pathExtension(), c.extension);
        EXPECT_EQ(url.standardizedURL().absoluteString(), c.standardized);
        EXPECT_EQ(url.URLByDeletingLastPathComponent().absoluteString(), c.parent);
        EXPECT_EQ(url.URLByDeletingPathExtension().absoluteString(), c.withoutExtension);
    }
}

// Leading or inner dots in a name leave a path standard; doubled slashes and "." or ".."
// components do not, even as the last component. Extension matching ignores case and a trailing
// slash but needs the whole last extension.
TEST(FileURL, KnowsWhenItIsStandardAlready) {
    for (const char* standard : {"/a/b.mov", "/a/b/", "/", "/a/.hidden.mov", "/a/..b/c", "/a/b./c.mov"})
        EXPECT_FALSE(FileURL(standard).needsStandardizing()) << standard;
    for (const char* other : {"/a//b.mov", "/a/./b.mov", "/a/../b.mov", "/a/.", "/a/..", "//a", "/a/b/../"})
        EXPECT_TRUE(FileURL(other).needsStandardizing()) << other;
    EXPECT_TRUE(hasPathExtensionIgnoringCase(FileURL("/m/a.MoV"), "mov"));
    EXPECT_TRUE(hasPathExtensionIgnoringCase(FileURL("/m/x.mov/"), "mov"));
    for (const char* refused : {"/m/a.mov.txt", "/m/mov", "/m/a.movie", "/m.mov/a", "/m/a.mo"})
        EXPECT_FALSE(hasPathExtensionIgnoringCase(FileURL(refused), "mov")) << refused;
}

TEST(FileURL, BuildsTheOutputLocation) {
    const FileURL source("/Trip/clip.MOV");
    // "/Trip/clip.MOV" gives parent "/Trip/", then folder "/Trip/MP4 Converted/", then stem "clip"
    // plus "mp4".
    const FileURL folder = source.URLByDeletingLastPathComponent().URLByAppendingPathComponent("MP4 Converted", true);
    EXPECT_EQ(folder.absoluteString(), "/Trip/MP4 Converted/");
    EXPECT_EQ(folder.path(), "/Trip/MP4 Converted");
    const FileURL file = folder.URLByAppendingPathComponent(source.URLByDeletingPathExtension().lastPathComponent())
                             .URLByAppendingPathExtension("mp4");
    EXPECT_EQ(file.path(), "/Trip/MP4 Converted/clip.mp4");
    // Unlike URLByDeletingPathExtension, this gives an empty stem for ".mov" and "." for "..mov".
    for (const auto& [name, stem] : std::vector<std::pair<std::string, std::string>>{
             {"clip.MOV", "clip"}, {"a.b.mov", "a.b"}, {".mov", ""}, {"..mov", "."}, {"noext", "noext"}, {"a.", "a"}})
        EXPECT_EQ(FileURL("/Trip/" + name).lastPathComponentWithoutExtension(), stem) << name;
    EXPECT_EQ(FileURL("/").lastPathComponent(), "/");
    EXPECT_EQ(FileURL("/").path(), "/");
    EXPECT_EQ(lowercaseString("MoV\xC3\x89"), "mov\xC3\x89");
}

}  // namespace
}  // namespace tavrelin
