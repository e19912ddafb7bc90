/*
 * Runs the FileServices from defaultFileManager against real files in a fresh temporary folder per
 * test, built with std::filesystem and POSIX calls, and compares each answer with what is on disk
 * afterwards. Checks that depend on permissions or process limits run in a forked child through
 * inChild, which can drop root so those limits apply and returns its findings as text through a
 * pipe.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/file_services.h"

namespace tavrelin {
namespace {

namespace fs = std::filesystem;

// Fixture owning the per-test folder root; url() turns a path relative to it into a FileURL.
class PosixFileServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavrelin-fs-XXXXXX").string();
        // mkdtemp fills in the XXXXXX within pattern's own buffer, so pattern names the created
        // folder afterwards; a null result stops the test before root is set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner rights on root come back first so remove_all can delete its entries whatever a
        // test set on it; errors are ignored so cleanup never fails a test.
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    FileURL url(const std::string& relative) const { return FileURL((root / relative).string()); }

    fs::path root;
    FileServices& files = defaultFileManager();
};

// Only direct, non-hidden children come back: ".hidden.mov" and "sub/c.mov" are absent, while the
// subfolder, other extensions and a non-ASCII name appear. Names are sorted first, so the
// listing's own order does not matter.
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
    // A missing folder gives no listing at all rather than an empty one.
    EXPECT_FALSE(files.contentsOfDirectory(url("missing")));
}

// What a walk through folders asks: the kind of an item with and without
// following links, and its size.
TEST_F(PosixFileServicesTest, KindsAndSizesOfItems) {
    fs::create_directory(root / "folder");
    std::ofstream(root / "file.mov") << "12345";
    fs::create_directory_symlink(root / "folder", root / "to-folder");
    fs::create_symlink(root / "file.mov", root / "to-file.mov");
    fs::create_symlink(root / "nowhere", root / "dangling");
    struct Case {
        const char* name;
        std::optional<ItemKind> itself, followed;
    };
    // Not followed, a link is Link whatever it targets; followed, it takes the target's kind. A
    // regular file is Other, and a dangling link or a missing path has no kind.
    for (const auto& c : {Case{"folder", ItemKind::Folder, ItemKind::Folder},
                          Case{"file.mov", ItemKind::Other, ItemKind::Other},
                          Case{"to-folder", ItemKind::Link, ItemKind::Folder},
                          Case{"to-file.mov", ItemKind::Link, ItemKind::Other},
                          Case{"dangling", ItemKind::Link, std::nullopt},
                          Case{"missing", std::nullopt, std::nullopt}}) {
        EXPECT_EQ(files.kindOfItem(url(c.name), false), c.itself) << c.name;
        EXPECT_EQ(files.kindOfItem(url(c.name), true), c.followed) << c.name;
    }
    // The size is the 5 bytes of file.mov, reached through the link.
    EXPECT_EQ(files.sizeOfItem(url("to-file.mov")), 5u);
    EXPECT_FALSE(files.sizeOfItem(url("missing")));
}

TEST_F(PosixFileServicesTest, CreatesFoldersWhereTheErrorAloneDecides) {
    fs::create_directories(root / "x/y");
    // Success is nullopt, and a folder that already exists counts as success too.
    EXPECT_EQ(files.createDirectory(url("x/y/MP4 Converted/")), std::nullopt);
    EXPECT_TRUE(fs::is_directory(root / "x/y/MP4 Converted"));
    EXPECT_EQ(files.createDirectory(url("x/y/MP4 Converted/")), std::nullopt);  // already there

    touch(root / "MP4 Converted");
    // A regular file at the target stays in place, and the error names the folder and says
    // something is in the way.
    auto blocked = files.createDirectory(url("MP4 Converted/"));
    ASSERT_TRUE(blocked);
    EXPECT_NE(blocked->localizedDescription.find("MP4 Converted"), std::string::npos);
    EXPECT_NE(blocked->localizedDescription.find("in the way"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(root / "MP4 Converted"));

    // Root is not stopped by directory permissions, so this case runs only for other users.
    if (::geteuid() != 0) {
        fs::create_directory(root / "locked");
        fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        auto denied = files.createDirectory(url("locked/MP4 Converted/"));
        ASSERT_TRUE(denied);
        // "ermission" matches the message whether it starts with a capital or not.
        EXPECT_NE(denied->localizedDescription.find("ermission denied"), std::string::npos);
    }
}

// Only the last folder is made: a parent that has gone (or become a file) is
// reported by name and nothing is made in its place.
TEST_F(PosixFileServicesTest, MakesOnlyTheLastFolder) {
    auto gone = files.createDirectory(url("gone/deeper/MP4 Converted/"));
    ASSERT_TRUE(gone);
    // The folder named is the direct parent "deeper", not "gone", and nothing is made along the
    // way.
    EXPECT_EQ(gone->localizedDescription, "The folder \u201C" "deeper\u201D no longer exists.");
    EXPECT_FALSE(fs::exists(root / "gone"));

    touch(root / "file");
    auto notAFolder = files.createDirectory(url("file/MP4 Converted/"));
    ASSERT_TRUE(notAFolder);
    EXPECT_EQ(notAFolder->localizedDescription,
              "The folder \u201CMP4 Converted\u201D could not be created: a file named \u201C" "file\u201D is in the way.");
    EXPECT_TRUE(fs::is_regular_file(root / "file"));
    // Further up, the folder that should hold it is simply gone.
    auto underAFile = files.createDirectory(url("file/deeper/MP4 Converted/"));
    // Two levels under a file, the direct parent is reported as gone instead of the file being
    // named.
    ASSERT_TRUE(underAFile);
    EXPECT_EQ(underAFile->localizedDescription, "The folder \u201C" "deeper\u201D no longer exists.");
}

// The check makes nothing and fails exactly as making the folder would, so a
// dry run tells what a real run meets.
TEST_F(PosixFileServicesTest, ChecksFolderCreationAsMakingItWouldEnd) {
    fs::create_directories(root / "x");
    fs::create_directories(root / "blocked");
    touch(root / "blocked/MP4 Converted");
    touch(root / "file");
    fs::create_directory_symlink(root / "x", root / "linked");
    fs::create_symlink(root / "none", root / "dangling");
    const std::vector<std::string> cases{"x/MP4 Converted/",      "blocked/MP4 Converted/", "gone/deeper/MP4 Converted/",
                                         "file/MP4 Converted/",   "file/deeper/MP4 Converted/",
                                         "linked/MP4 Converted/", "dangling/MP4 Converted/", "dangling/"};
    // Existence is taken with symlink_status so a dangling link counts as present; the check must
    // leave that unchanged and equal the error the real creation then gives.
    for (const auto& folder : cases) {
        const bool there = fs::exists(fs::symlink_status(root / folder));
        const auto checked = files.checkDirectoryCreatable(url(folder));
        EXPECT_EQ(fs::exists(fs::symlink_status(root / folder)), there) << folder;
        EXPECT_EQ(checked, files.createDirectory(url(folder))) << folder;
    }
    // Creation in the loop has made this folder, so the check now reports nothing; through the
    // folder link it is the same folder.
    EXPECT_EQ(files.checkDirectoryCreatable(url("x/MP4 Converted/")), std::nullopt);  // made now
    EXPECT_EQ(files.checkDirectoryCreatable(url("linked/MP4 Converted/")), std::nullopt);
    // A file at the target itself gets a different sentence from a file standing where the parent
    // should be.
    const auto blocked = files.checkDirectoryCreatable(url("blocked/MP4 Converted/"));
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->localizedDescription,
              "The folder \u201CMP4 Converted\u201D could not be created: a file with that name is in the way.");
    // A file standing where a parent folder should be reports ENOTDIR.
    EXPECT_EQ(files.checkDirectoryCreatable(url("file/MP4 Converted/"))->code, ENOTDIR);
}

// What `probe` returns when run in a child process; `unprivileged` runs it
// as the user nobody when we are root, whom permissions do not stop.
std::string inChild(const std::function<std::string()>& probe, bool unprivileged = false) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    // Child: closes the read end, runs the probe and writes its text in one call.
    if (pid == 0) {
        ::close(fds[0]);
        std::string text = "could not become nobody";
        // Group first, because once setuid leaves root the process may no longer call setgid; if
        // either fails, the probe is not run and the fixed sentence goes back instead.
        if (!unprivileged || ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0)) text = probe();
        // The write's result is unused; a failed write shows up as a different report.
        [[maybe_unused]] const auto written = ::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // Reads until end of file, which comes only once every write end is closed: the parent's copy
    // above and the child's at exit.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // The child is waited for only so it does not linger; its status is not used.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

// Turns an optional error into text so several results fit in one report string.
std::string sentence(const std::optional<Error>& error) { return error ? error->localizedDescription : "none"; }

// As an unprivileged child: a read-only parent refuses creation with the same error the check
// gave, an existing read-only target is refused as not writable, and a writable location yields
// none.
TEST_F(PosixFileServicesTest, ChecksThatTheFolderMayBeWrittenIn) {
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // Opening root to every user lets the unprivileged child enter it and create in it.
    fs::permissions(root, fs::perms::all);  // anyone may look in and make entries
    fs::create_directories(root / "locked");
    fs::create_directories(root / "done/MP4 Converted");
    fs::permissions(root / "locked", readOnly);
    fs::permissions(root / "done/MP4 Converted", readOnly);
    const std::string report = inChild(
        [&] {
        const auto checked = files.checkDirectoryCreatable(url("locked/MP4 Converted/"));
        const bool same = checked == files.createDirectory(url("locked/MP4 Converted/"));
        return sentence(checked) + (same ? " (as made)\n" : " (made otherwise)\n") +
               sentence(files.checkDirectoryCreatable(url("done/MP4 Converted/"))) + "\n" +
               sentence(files.checkDirectoryCreatable(url("MP4 Converted/"))) + "\n";
        },
        true);
    // Owner rights return before the comparison so TearDown, which widens only root, can delete
    // these folders.
    fs::permissions(root / "locked", fs::perms::owner_all);
    fs::permissions(root / "done/MP4 Converted", fs::perms::owner_all);
    EXPECT_EQ(report,
              "The folder \u201CMP4 Converted\u201D could not be created: permission denied. (as made)\n"
              "The folder \u201CMP4 Converted\u201D cannot be written in: permission denied.\n"
              "none\n");
}

// identitiesOfItems answers per input, in order. Hard and symbolic links match the file; ".."
// after a folder link leaves the target, so "L/link/../x.mov" is "Elsewhere/x.mov"; a missing
// file, a dangling link or a missing parent has no identity.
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
    // The call takes pointers into urls, which must outlive it.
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
    // The 20000 entries cycle through the nine URLs, so entry i must equal ids[i % 9].
    for (int i = 0; i < 20000; ++i) many.push_back(&urls[static_cast<std::size_t>(i) % urls.size()]);
    const auto manyIds = files.identitiesOfItems(many);
    for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(manyIds[i], ids[i % urls.size()]) << i;
}

TEST_F(PosixFileServicesTest, ExistenceAndRemoval) {
    touch(root / "f.mp4");
    fs::create_directory(root / "d.mp4");
    // Folders count as existing, as files do.
    EXPECT_TRUE(files.fileExistsAtPath((root / "f.mp4").string()));
    EXPECT_TRUE(files.fileExistsAtPath((root / "d.mp4").string()));
    EXPECT_FALSE(files.fileExistsAtPath((root / "none.mp4").string()));
    EXPECT_TRUE(files.removeItem(url("f.mp4")));
    EXPECT_FALSE(fs::exists(root / "f.mp4"));
    EXPECT_FALSE(files.removeItem(url("none.mp4")));
}

// Only an empty folder goes; whatever holds anything, or is not a folder
// itself, stays as it was.
TEST_F(PosixFileServicesTest, RemovesAnEmptyFolderOnly) {
    fs::create_directory(root / "empty");
    fs::create_directories(root / "holds file");
    touch(root / "holds file/a.mp4");
    fs::create_directories(root / "holds folder/sub");
    fs::create_directory(root / "target");
    fs::create_directory_symlink(root / "target", root / "link");
    touch(root / "file");
    // A link to an empty folder is kept, as are non-empty folders, a regular file and a missing
    // name.
    const struct {
        const char* name;
        bool removed;
    } cases[] = {{"empty", true}, {"holds file", false}, {"holds folder", false},
                 {"link", false}, {"file", false},        {"missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool existed = fs::exists(fs::symlink_status(root / c.name));
        EXPECT_EQ(files.removeEmptyDirectory(url(c.name)), c.removed);
        // symlink_status makes the link itself count, not its target.
        EXPECT_EQ(fs::exists(fs::symlink_status(root / c.name)), existed && !c.removed);
    }
    EXPECT_TRUE(fs::exists(root / "holds file/a.mp4"));
    EXPECT_TRUE(fs::exists(root / "target"));
}

// Read-ahead gives the bytes it asked the cache for: a regular file within
// the limit, and nothing for a larger one, a FIFO (never opened, so nothing
// waits for a writer), a folder or a missing path.
TEST_F(PosixFileServicesTest, PrefetchGivesTheBytesItAskedFor) {
    std::ofstream(root / "small.mov") << std::string(5000, 'x');
    ASSERT_EQ(::mkfifo((root / "fifo.mov").c_str(), 0600), 0);
    fs::create_directory(root / "folder.mov");
    // The limit is inclusive: 5000 bytes are read within a 5000 limit, but a limit one smaller
    // gives nothing rather than a part.
    EXPECT_EQ(files.prefetch(url("small.mov"), 5000), 5000u);
    EXPECT_EQ(files.prefetch(url("small.mov"), 4999), 0u);
    // A 1 MiB limit rules out size, so only the kind of item makes these give 0.
    EXPECT_EQ(files.prefetch(url("fifo.mov"), 1u << 20), 0u);
    EXPECT_EQ(files.prefetch(url("folder.mov"), 1u << 20), 0u);
    EXPECT_EQ(files.prefetch(url("missing.mov"), 1u << 20), 0u);
}

TEST_F(PosixFileServicesTest, DatesRoundTrip) {
    touch(root / "src.mov");
    touch(root / "out.mp4");
    // UTIME_OMIT leaves the access time alone; the second entry sets the modification time with
    // nanoseconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {1262304000, 123456789}};  // 2010-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "src.mov").c_str(), times, 0), 0);
    auto dates = files.attributesOfItemAtPath((root / "src.mov").string());
    ASSERT_TRUE(dates && dates->modificationDate);
    EXPECT_EQ(dates->modificationDate->tv_sec, 1262304000);
    // The modification date, nanoseconds included, carries over to another file.
    EXPECT_TRUE(files.setAttributes(*dates, (root / "out.mp4").string()));  // birth time skipped silently
    auto copied = files.attributesOfItemAtPath((root / "out.mp4").string());
    ASSERT_TRUE(copied && copied->modificationDate);
    EXPECT_EQ(copied->modificationDate->tv_sec, 1262304000);
    EXPECT_EQ(copied->modificationDate->tv_nsec, 123456789);
    EXPECT_FALSE(files.attributesOfItemAtPath((root / "gone").string()));
    // Reading from or writing to a missing path fails.
    EXPECT_FALSE(files.setAttributes(*dates, (root / "gone").string()));
}

// A thread that cannot be started (a process limit reached) leaves its share
// of a large drop to the calling thread: the same answers, nothing thrown.
TEST_F(PosixFileServicesTest, IdentitiesWithoutTheThreadsThatCannotStart) {
    // With one processor no threads are started, so there is nothing to deny.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: the look-up never starts threads";
    // Open root so the unprivileged child can reach the files.
    fs::permissions(root, fs::perms::all);
    fs::create_directories(root / "L");
    touch(root / "L/x.mov");
    touch(root / "L/y.mov");
    const std::vector<FileURL> urls{url("L/x.mov"), url("L/none.mov"), url("L/y.mov"), url("gone/x.mov")};
    std::vector<const FileURL*> many;
    // 30000 entries over four URLs: two existing files, one missing file and one missing parent.
    for (int i = 0; i < 30000; ++i) many.push_back(&urls[static_cast<std::size_t>(i) % urls.size()]);

    // As a user other than root (whom the limit does not stop), with no room
    // for one more thread.
    const std::string report = inChild(
        [&]() -> std::string {
            // The answers with threads allowed, taken before the limit; entries 0 and 2 must be
            // found and entry 1 not.
            const auto expected = files.identitiesOfItems(many);
            if (!expected[0] || expected[1] || !expected[2]) return "not found";
            // One process for this user: the child already counts toward it, so no further thread
            // may start.
            const rlimit oneProcess{1, 1};
            if (::setrlimit(RLIMIT_NPROC, &oneProcess) != 0) return "no limit";
            try {
                // std::thread throws system_error when it cannot start; if one still starts, the
                // limit does not bite and the test is skipped.
                std::thread([] {}).join();
                return "a thread still starts";
            } catch (const std::system_error&) {
            }
            try {
                // Any exception is reported as "threw" instead of ending the child.
                return files.identitiesOfItems(many) == expected ? "same" : "different";
            } catch (...) {
                return "threw";
            }
        },
        true);
    // A setup the machine does not allow is a skip, not a failure.
    if (report == "a thread still starts" || report == "no limit") GTEST_SKIP() << report;
    EXPECT_EQ(report, "same");
}

}  // namespace
}  // namespace tavrelin
