#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/file_services.h"

namespace tavrelin {
namespace {

namespace fs = std::filesystem;

class PosixFileServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavrelin-fs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    FileURL url(const std::string& relative) const { return FileURL((root / relative).string()); }

    fs::path root;
    FileServices& files = defaultFileManager();
};

TEST_F(PosixFileServicesTest, ListsDirectEntriesWithoutHiddenOnes) {
    touch(root / "a.mov");
    touch(root / "B.MOV");
    touch(root / ".hidden.mov");
    touch(root / "notes.txt");
    touch(root / "caf\xE9.mov");
    fs::create_directory(root / "sub");
    touch(root / "sub" / "c.mov");
    auto listed = files.contentsOfDirectory(FileURL(root.string()));
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const auto& entry : *listed) names.push_back(entry.lastPathComponent());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.MOV", "a.mov", "caf\xE9.mov", "notes.txt", "sub"}));
    EXPECT_FALSE(files.contentsOfDirectory(url("missing")));
}

TEST_F(PosixFileServicesTest, CreatesFoldersWhereTheErrorAloneDecides) {
    fs::create_directories(root / "x/y");
    EXPECT_EQ(files.createDirectory(url("x/y/MP4 Converted/")), std::nullopt);
    EXPECT_TRUE(fs::is_directory(root / "x/y/MP4 Converted"));
    EXPECT_EQ(files.createDirectory(url("x/y/MP4 Converted/")), std::nullopt);  // already there

    touch(root / "MP4 Converted");
    auto blocked = files.createDirectory(url("MP4 Converted/"));
    ASSERT_TRUE(blocked);
    EXPECT_NE(blocked->localizedDescription.find("MP4 Converted"), std::string::npos);
    EXPECT_NE(blocked->localizedDescription.find("in the way"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(root / "MP4 Converted"));

    if (::geteuid() != 0) {
        fs::create_directory(root / "locked");
        fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        auto denied = files.createDirectory(url("locked/MP4 Converted/"));
        ASSERT_TRUE(denied);
        EXPECT_NE(denied->localizedDescription.find("ermission denied"), std::string::npos);
    }
}

// Only the last folder is made: a parent that has gone (or become a file) is
// reported by name and nothing is made in its place.
TEST_F(PosixFileServicesTest, MakesOnlyTheLastFolder) {
    auto gone = files.createDirectory(url("gone/deeper/MP4 Converted/"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->localizedDescription, "The folder \u201C" "deeper\u201D no longer exists.");
    EXPECT_FALSE(fs::exists(root / "gone"));

    touch(root / "file");
    auto notAFolder = files.createDirectory(url("file/MP4 Converted/"));
    ASSERT_TRUE(notAFolder);
    EXPECT_EQ(notAFolder->localizedDescription, "The folder \u201C" "file\u201D no longer exists.");
    EXPECT_TRUE(fs::is_regular_file(root / "file"));
}

TEST_F(PosixFileServicesTest, IdentitiesFollowLinksAndTellFilesApart) {
    fs::create_directories(root / "L");
    fs::create_directories(root / "Elsewhere/Folder");
    touch(root / "L/x.mov");
    touch(root / "Elsewhere/x.mov");
    fs::create_hard_link(root / "L/x.mov", root / "L/hard.mov");
    fs::create_symlink(root / "L/x.mov", root / "L/alias.mov");
    fs::create_symlink(root / "L/none.mov", root / "L/dangling.mov");
    fs::create_directory_symlink(root / "Elsewhere/Folder", root / "L/link");
    const std::vector<FileURL> urls{url("L/x.mov"),         url("L/hard.mov"),  url("L/alias.mov"),
                                    url("L/link/../x.mov"), url("L/none.mov"),  url("L/dangling.mov"),
                                    url("gone/x.mov"),      url("Elsewhere/x.mov"), url("L/x.mov")};
    std::vector<const FileURL*> items;
    for (const auto& u : urls) items.push_back(&u);
    const auto ids = files.identitiesOfItems(items);
    ASSERT_EQ(ids.size(), urls.size());
    ASSERT_TRUE(ids[0] && ids[3] && ids[7]);
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
    EXPECT_EQ(ids[3], ids[7]);  // through the link, ".." leaves the link's target
    EXPECT_NE(ids[3], ids[0]);
    EXPECT_FALSE(ids[4] || ids[5] || ids[6]);
    EXPECT_EQ(ids[8], ids[0]);

    // A drop large enough to be looked up in parallel gives the same answers.
    std::vector<const FileURL*> many;
    for (int i = 0; i < 20000; ++i) many.push_back(&urls[static_cast<std::size_t>(i) % urls.size()]);
    const auto manyIds = files.identitiesOfItems(many);
    for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(manyIds[i], ids[i % urls.size()]) << i;
}

TEST_F(PosixFileServicesTest, ExistenceAndRemoval) {
    touch(root / "f.mp4");
    fs::create_directory(root / "d.mp4");
    EXPECT_TRUE(files.fileExistsAtPath((root / "f.mp4").string()));
    EXPECT_TRUE(files.fileExistsAtPath((root / "d.mp4").string()));
    EXPECT_FALSE(files.fileExistsAtPath((root / "none.mp4").string()));
    EXPECT_TRUE(files.removeItem(url("f.mp4")));
    EXPECT_FALSE(fs::exists(root / "f.mp4"));
    EXPECT_FALSE(files.removeItem(url("none.mp4")));
}

TEST_F(PosixFileServicesTest, DatesRoundTrip) {
    touch(root / "src.mov");
    touch(root / "out.mp4");
    const timespec times[2] = {{0, UTIME_OMIT}, {1262304000, 123456789}};  // 2010-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "src.mov").c_str(), times, 0), 0);
    auto dates = files.attributesOfItemAtPath((root / "src.mov").string());
    ASSERT_TRUE(dates && dates->modificationDate);
    EXPECT_EQ(dates->modificationDate->tv_sec, 1262304000);
    EXPECT_TRUE(files.setAttributes(*dates, (root / "out.mp4").string()));  // birth time skipped silently
    auto copied = files.attributesOfItemAtPath((root / "out.mp4").string());
    ASSERT_TRUE(copied && copied->modificationDate);
    EXPECT_EQ(copied->modificationDate->tv_sec, 1262304000);
    EXPECT_EQ(copied->modificationDate->tv_nsec, 123456789);
    EXPECT_FALSE(files.attributesOfItemAtPath((root / "gone").string()));
    EXPECT_FALSE(files.setAttributes(*dates, (root / "gone").string()));
}

}  // namespace
}  // namespace tavrelin
