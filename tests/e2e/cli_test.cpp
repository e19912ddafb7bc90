// tavrelin-cli end to end: its lines and exit status are what scripts rely on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>

#include "e2e/cli_child.h"
#include "e2e/movie_factory.h"
#include "media/files/support/run_command.h"
#include "support/subprocess.h"

namespace tavrelin::test {
namespace {

namespace fs = std::filesystem;

// Pieces of a job line: a successful line is Complete + source path + CompleteDetail, joined by
// tabs into STATE, SOURCE-PATH and DETAIL.
const std::string Complete = "COMPLETE\t";
const std::string CompleteDetail = "\tStreams, recorded date, location metadata and file dates preserved.";
// The whole detail for a ProRes source, compared word for word, so any change to the CLI's
// sentence must be made here as well.
const std::string ProResRefusal =
    "This MOV cannot become MP4 without re-encoding. Its video is Apple ProRes 4444 ('ap4h'), which MP4 players do "
    "not read.";

// A folder argument takes only the visible .mov files directly inside it, in either letter case;
// hidden files, subfolders and other files give no line at all.
TEST(Cli, ConvertsAFolderAndReportsEachJob) {
    TempFolder temp;
    const fs::path folder = temp.path() / "Shoot";
    ASSERT_TRUE(makeMovie(folder / "a.mov", MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(folder / "B.MOV", MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(folder / ".hidden.mov", MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(folder / "sub/c.mov", MovieKind::H264Aac));
    // Not a movie, so it must be skipped without a job line and without changing the status.
    std::ofstream(folder / "notes.txt") << "x";

    auto result = runCommand({TAVRELIN_CLI_PATH, folder.string()});
    EXPECT_EQ(result.status, 0) << result.out;
    const auto lines = linesOf(result.out);
    // Three lines: a.mov, B.MOV and the summary. A fourth line would mean .hidden.mov, sub/c.mov
    // or notes.txt was taken in.
    ASSERT_EQ(lines.size(), 3u) << result.out;
    // Only the two job lines are sorted; the summary is always last.
    std::vector<std::string> jobLines{lines[0], lines[1]};
    std::sort(jobLines.begin(), jobLines.end());  // the folder's listing order is the file system's
    const std::string complete = "COMPLETE\t";
    const std::string detail = "\tStreams, recorded date, location metadata and file dates preserved.";
    // In byte order "B.MOV" sorts before "a.mov", because 'B' is 0x42 and 'a' is 0x61.
    EXPECT_EQ(jobLines[0], complete + (folder / "B.MOV").string() + detail);
    EXPECT_EQ(jobLines[1], complete + (folder / "a.mov").string() + detail);
    EXPECT_EQ(lines[2], "Finished: 2 converted, 0 not converted.");
    // The output keeps the source's base name and its case, but always ends in lowercase .mp4, so
    // B.MOV becomes B.mp4.
    EXPECT_EQ(listTree(folder / "MP4 Converted"), (std::vector<std::string>{"B.mp4", "a.mp4"}));

    // Run again: every output exists now.
    result = runCommand({TAVRELIN_CLI_PATH, (folder / "a.mov").string()});
    // Any job left unconverted makes the status 1. Only one path is given this time, so the
    // summary counts a single job.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "NOT CONVERTED\t" + (folder / "a.mov").string() +
                              "\tAn MP4 with this filename already exists.\n"
                              "Finished: 0 converted, 1 not converted.\n");
}

// No arguments and an unknown option are both usage errors (status 2). --help and --version
// succeed (status 0).
TEST(Cli, UsageAndNothingTakenIn) {
    TempFolder temp;
    std::ofstream(temp.path() / "notes.txt") << "x";
    EXPECT_EQ(runCommand({TAVRELIN_CLI_PATH}).status, 2);
    EXPECT_EQ(runCommand({TAVRELIN_CLI_PATH, "--bogus"}).status, 2);
    const auto help = runCommand({TAVRELIN_CLI_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    // Each topic only has to appear somewhere in the help text; its position and wording around it
    // are not checked.
    for (const char* topic : {"STATE<TAB>SOURCE-PATH<TAB>DETAIL", "--recursive", "--json", "--dry-run", "--progress",
                              "--quiet", "--version", "source_base64", "130", "143", "a tab or a newline",
                              "standard output could not be written"})
        EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
    const auto version = runCommand({TAVRELIN_CLI_PATH, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tavrelin-cli ") + TAVRELIN_VERSION + "\n");
    // The folder holds no movie and the explicit file is not one, so nothing is taken in: status 2
    // and the sentence on standard output. Standard error is not checked here.
    const auto none = runCommand({TAVRELIN_CLI_PATH, temp.path().string(), (temp.path() / "notes.txt").string()});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "No MOV files were found. Subfolders are ignored.\n");
}

TEST(Cli, RecursiveWalksTheWholeTreeOnceInNameOrder) {
    TempFolder temp;
    const fs::path library = temp.path() / "Library";
    // Three of these must stay unconverted: one inside a hidden folder, one inside a hidden
    // subfolder, and one inside an existing "MP4 Converted" folder.
    for (const char* movie : {"2023/12/b.mov", "2023/12/a.MOV", "2024/01/deep/er/c.mov", "top.mov",
                              ".hidden/h.mov", "2024/.trash/t.mov", "2024/MP4 Converted/old.mov"})
        ASSERT_TRUE(makeMovie(library / movie, MovieKind::H264Aac)) << movie;
    // Following this link leads back to the library. The expected lines list each movie exactly
    // once, so the walk must not loop or repeat.
    fs::create_directory_symlink("..", library / "2023/loop");          // a cycle
    // A folder link whose name ends in .mov must give no job of its own.
    fs::create_directory_symlink(library / "2024", library / "link.mov");  // a folder link named like a movie
    // In name order "2023" comes before "top.mov", so the walk reaches this link before the real
    // file.
    fs::create_symlink(library / "top.mov", library / "2023/same.mov");     // the same file again, met first

    // The second argument lies inside the first tree. The expected four jobs show that overlapping
    // arguments do not make duplicate jobs.
    const auto result = runCommand({TAVRELIN_CLI_PATH, "--recursive", library.string(), (library / "2023").string()});
    EXPECT_EQ(result.status, 0) << result.out;
    std::vector<std::string> expected;
    // top.mov is taken where it is, not through the link met before it.
    for (const char* movie : {"2023/12/a.MOV", "2023/12/b.mov", "2024/01/deep/er/c.mov", "top.mov"})
        expected.push_back(Complete + (library / movie).string() + CompleteDetail);
    expected.push_back("Finished: 4 converted, 0 not converted.");
    EXPECT_EQ(linesOf(result.out), expected);
    EXPECT_EQ(listTree(library / "2023/12/MP4 Converted"), (std::vector<std::string>{"a.mp4", "b.mp4"}));
    // same.mov was not converted through the link, so 2023 gets no output folder of its own.
    EXPECT_FALSE(fs::exists(library / "2023/MP4 Converted"));
    EXPECT_EQ(listTree(library / "2024/01/deep/er/MP4 Converted"), std::vector<std::string>{"c.mp4"});
    // The existing output folder still holds only old.mov: the walk neither entered it nor wrote
    // old.mp4 there.
    EXPECT_EQ(listTree(library / "2024/MP4 Converted"), std::vector<std::string>{"old.mov"});
    EXPECT_EQ(listTree(library / "MP4 Converted"), std::vector<std::string>{"top.mp4"});
    EXPECT_FALSE(fs::exists(library / ".hidden/MP4 Converted"));
    EXPECT_FALSE(fs::exists(library / "2024/.trash/MP4 Converted"));
}

// Each JSON line parsed back by Python, which prints per job: state, the
// exact source bytes in hex, whether "output" names an existing file of
// "bytes" bytes; and the counts of the last line.
constexpr const char* JsonReader = R"(
import base64, json, os, sys
lines = open(sys.argv[1], 'rb').read().decode('utf-8').splitlines()
for line in lines[:-1]:
    job = json.loads(line)
    source = base64.b64decode(job['source_base64']) if 'source_base64' in job else job['source'].encode()
    written = 'none'
    if 'output' in job:
        output = base64.b64decode(job['output_base64']) if 'output_base64' in job else job['output'].encode()
        written = str(os.path.getsize(output) == job['bytes'] and job['bytes'] > 0)
    assert job['seconds'] >= 0 and isinstance(job['detail'], str)
    print(job['state'], source.hex(), written)
last = json.loads(lines[-1])
print(last['summary'], last['converted'], last['not_converted'])
)";

// Writes each byte as two lowercase hex digits, for example 0xe9 as "e9". This matches Python's
// bytes.hex(), so the expected lines compare byte for byte with the reader's output.
std::string hexOf(const std::string& bytes) {
    std::string hex;
    char pair[3];
    // The byte is taken as unsigned char so that bytes of 0x80 and above print as two digits; a
    // signed char would be sign-extended to "ffffffe9".
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    return hex;
}

TEST(Cli, JsonLinesParseBackWithExactNames) {
    TempFolder temp;
    const fs::path folder = temp.path() / "Json";
    // The names contain bytes that are not UTF-8 (0xff never is), a quote, a backslash, a tab and
    // a newline, and some valid UTF-8. Each source must survive as exact bytes through source or
    // source_base64.
    const std::vector<std::string> names{"caf\xe9 \xff.mov", "quote\" back\\ tab\t line\nend.mov", "\xc3\xa9t\xc3\xa9.mov"};
    for (const auto& name : names) ASSERT_TRUE(makeMovie(folder / name, MovieKind::H264Aac)) << name;
    // The refused job's record carries no "output", so the reader prints "none" for it. This
    // refusal is also why the status is 1.
    ASSERT_TRUE(makeMovie(folder / "refused.mov", MovieKind::ProRes));

    std::vector<std::string> argv{TAVRELIN_CLI_PATH, "--json"};
    for (const auto& name : names) argv.push_back((folder / name).string());
    argv.push_back((folder / "refused.mov").string());
    const auto result = runCommand(argv);
    EXPECT_EQ(result.status, 1) << result.out;
    // Binary mode, so the bytes reach Python unchanged.
    std::ofstream(temp.path() / "out.json", std::ios::binary) << result.out;
    const auto parsed = mediatests::runCommand({"python3", "-c", JsonReader, (temp.path() / "out.json").string()});
    // A failed assertion, a decode error or a bad JSON line makes Python exit non-zero; its
    // standard error and the CLI output are shown.
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err << result.out;

    std::vector<std::string> expected;
    // "True" means the output file exists, its size equals the record's "bytes", and that size is
    // above zero.
    for (const auto& name : names) expected.push_back("COMPLETE " + hexOf((folder / name).string()) + " True");
    expected.push_back("NOT CONVERTED " + hexOf((folder / "refused.mov").string()) + " none");
    // The summary text, followed by the converted and not_converted counts from the last line.
    expected.push_back("Finished: 3 converted, 1 not converted. 3 1");
    EXPECT_EQ(linesOf(parsed.out), expected);
}

// Every entry below `folder` with its kind, size, contents and modification time.
std::string treeSnapshot(const fs::path& folder) {
    // A set sorts the entries, so two snapshots compare equal whatever order the directory listing
    // returns.
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string line = fs::relative(entry.path(), folder).string() + " " +
                           std::to_string(entry.last_write_time().time_since_epoch().count());
        // Folders give only their name and time; regular files also give their full contents.
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            line += ' ';
            line.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        entries.insert(line);
    }
    std::string text;
    for (const auto& entry : entries) text += entry + "\n";
    return text;
}

TEST(Cli, DryRunChecksEveryJobAndWritesNothing) {
    TempFolder temp;
    const fs::path shoot = temp.path() / "Shoot", done = temp.path() / "Done";
    ASSERT_TRUE(makeMovie(shoot / "good.mov", MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(shoot / "twin.mov", MovieKind::H264Aac));
    // This gives the same output name, twin.mp4, as twin.mov. The dry run must keep that name for
    // the earlier job and refuse this one, as a real run would.
    ASSERT_TRUE(makeMovie(shoot / "twin.MOV", MovieKind::H264Aac));  // the same output name as twin.mov
    ASSERT_TRUE(makeMovie(shoot / "prores.mov", MovieKind::ProRes));
    std::ofstream(shoot / "text.mov") << "not a movie";
    ASSERT_TRUE(makeMovie(done / "old.mov", MovieKind::H264Aac));
    fs::create_directory(done / "MP4 Converted");
    // An earlier result already sits at old.mov's output name, so old.mov is refused.
    std::ofstream(done / "MP4 Converted/old.mp4") << "earlier result";
    const std::string before = treeSnapshot(temp.path());

    const std::vector<std::string> sources{"good.mov", "twin.mov", "twin.MOV", "prores.mov", "text.mov"};
    std::vector<std::string> argv{TAVRELIN_CLI_PATH, "--dry-run"};
    for (const auto& name : sources) argv.push_back((shoot / name).string());
    argv.push_back((done / "old.mov").string());
    const auto result = runCommand(argv);

    // Status 1 because some jobs would not convert; nothing is actually written.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(treeSnapshot(temp.path()), before);
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 7u) << result.out;
    const std::string would = "WOULD CONVERT\t", refused = "NOT CONVERTED\t";
    // The would-be path names "MP4 Converted" even though the dry run never creates that folder.
    const std::string output = "\tWould be written to " + (shoot / "MP4 Converted").string();
    EXPECT_EQ(lines[0], would + (shoot / "good.mov").string() + output + "/good.mp4");
    EXPECT_EQ(lines[1], would + (shoot / "twin.mov").string() + output + "/twin.mp4");
    EXPECT_EQ(lines[2], refused + (shoot / "twin.MOV").string() + "\tAn MP4 with this filename already exists.");
    EXPECT_EQ(lines[3], refused + (shoot / "prores.mov").string() + "\t" + ProResRefusal);
    // rfind at position 0 tests for a prefix; the rest of this sentence is not fixed by the test.
    EXPECT_EQ(lines[4].rfind(refused + (shoot / "text.mov").string() + "\tThe file is not a readable QuickTime movie", 0),
              0u)
        << lines[4];
    EXPECT_EQ(lines[5], refused + (done / "old.mov").string() + "\tAn MP4 with this filename already exists.");
    // 2 + 4 covers all six jobs. The dry summary replaces the "Finished:" line.
    EXPECT_EQ(lines[6], "Dry run: 2 would convert, 4 would not.");

    // -n is the short form. With every job able to convert the status is 0, and still nothing on
    // disk changes.
    const auto allGood = runCommand({TAVRELIN_CLI_PATH, "-n", (shoot / "good.mov").string()});
    EXPECT_EQ(allGood.status, 0);
    EXPECT_EQ(treeSnapshot(temp.path()), before);

    // A real run ends each job as the dry run said it would.
    argv.erase(argv.begin() + 1);
    const auto real = runCommand(argv);
    EXPECT_EQ(real.status, 1);
    const auto realLines = linesOf(real.out);
    ASSERT_EQ(realLines.size(), 7u) << real.out;
    // Only the six job lines are compared; the summaries differ in form.
    for (std::size_t i = 0; i < 6; ++i) {
        // Each "would convert" must really complete; each refusal must repeat the dry run's line
        // exactly.
        if (lines[i].rfind(would, 0) == 0)
            EXPECT_EQ(realLines[i].rfind(Complete, 0), 0u) << realLines[i];
        else
            EXPECT_EQ(realLines[i], lines[i]);
    }
}

// The CLI run by a user that permissions bind. Root reads and writes
// everywhere, so under root the runs are made as "nobody" instead, with a
// copy of the CLI that "nobody" can reach wherever the build lies; the
// folders given are opened to everyone, so that "nobody" may work in them.
struct BoundByPermissions {
    // Path of the CLI to run: the build's own, or a copy under the temporary folder when running
    // as root.
    std::string cli = TAVRELIN_CLI_PATH;
    // Passed to test::runChild. Left at its defaults, the runs keep the current user.
    test::ChildLimits limits;
};

BoundByPermissions boundByPermissions(const fs::path& temp, const std::vector<fs::path>& openFolders) {
    BoundByPermissions run;
    // A non-root user is already bound by permissions, so nothing is changed.
    if (::geteuid() != 0) return run;
    // The user and group that the comment above calls "nobody".
    run.limits.runAsUser = 65534;
    run.limits.runAsGroup = 65534;
    // perms::all is mode 0777: everyone may read, write and enter.
    fs::permissions(temp, fs::perms::all);
    for (const auto& folder : openFolders) fs::permissions(folder, fs::perms::all);
    run.cli = (temp / "tavrelin-cli").string();
    // The copy lives in the opened temporary folder, so "nobody" can run it even where the build
    // folder is closed to it.
    fs::copy_file(TAVRELIN_CLI_PATH, run.cli);
    // Mode 0755: runnable by all, writable only by the owner.
    fs::permissions(run.cli, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return run;
}

// The dry run asks about each output folder as the real run's making of it
// meets it: a file in its way, a folder that may not be written in. Each
// ends the same, with the same sentence. A source whose folder is gone is
// refused by both before intake.
TEST(Cli, DryRunMeetsTheFolderProblemsOfARealRun) {
    TempFolder temp;
    const fs::path work = temp.path() / "Work";
    ASSERT_TRUE(makeMovie(work / "blocked/a.mov", MovieKind::H264Aac));
    // A file already has the name the output folder needs, so the folder cannot be made.
    std::ofstream(work / "blocked/MP4 Converted") << "in the way";
    ASSERT_TRUE(makeMovie(work / "locked/b.mov", MovieKind::H264Aac));
    ASSERT_TRUE(makeMovie(work / "fine/c.mov", MovieKind::H264Aac));
    // "locked" is left out of the opened folders and is set to 0555 next, so the running user
    // cannot create anything inside it.
    const auto [cli, limits] = boundByPermissions(temp.path(), {work, work / "blocked", work / "fine"});
    ASSERT_TRUE(fs::exists(cli));
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(work / "locked", readOnly);
    // Order: blocked, gone, locked, fine. The "gone" folder never exists.
    const std::vector<std::string> sources{(work / "blocked/a.mov").string(), (work / "gone/d.mov").string(),
                                           (work / "locked/b.mov").string(), (work / "fine/c.mov").string()};
    std::vector<std::string> argv{cli, "-n"};
    argv.insert(argv.end(), sources.begin(), sources.end());
    // The dry run goes first, so the real run cannot leave behind folders that would change what
    // the dry run finds.
    const auto dry = test::runChild(argv, limits);
    argv.erase(argv.begin() + 1);
    const auto real = test::runChild(argv, limits);
    fs::permissions(work / "locked", fs::perms::owner_all);

    EXPECT_TRUE(dry.exitedWith(1)) << dry.describe() << dry.out;
    EXPECT_TRUE(real.exitedWith(1)) << real.describe() << real.out;
    // Both runs refuse the missing source on standard error before intake. It gives no job line
    // and is left out of the counts: three jobs, not four.
    const std::string gone = "tavrelin-cli: cannot access '" + sources[1] + "': No such file or directory\n";
    EXPECT_EQ(dry.err, gone);
    EXPECT_EQ(real.err, gone);
    const std::string refused = "NOT CONVERTED\t";
    const std::vector<std::string> expected{
        refused + sources[0] + "\tThe folder \u201CMP4 Converted\u201D could not be created: a file with that name is in the way.",
        refused + sources[2] + "\tThe folder \u201CMP4 Converted\u201D could not be created: permission denied.",
        "WOULD CONVERT\t" + sources[3] + "\tWould be written to " + (work / "fine/MP4 Converted/c.mp4").string(),
        "Dry run: 1 would convert, 2 would not."};
    EXPECT_EQ(linesOf(dry.out), expected);
    const auto realLines = linesOf(real.out);
    ASSERT_EQ(realLines.size(), 4u) << real.out;
    // The two folder refusals read exactly the same in both runs; only the convertible job differs
    // (COMPLETE instead of WOULD CONVERT).
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(realLines[i], expected[i]);
    EXPECT_EQ(realLines[2], Complete + sources[3] + CompleteDetail);
    EXPECT_FALSE(fs::exists(work / "gone"));
    // The real run created nothing in the locked folder.
    EXPECT_FALSE(fs::exists(work / "locked/MP4 Converted"));
}

// Each PATH is checked before intake, and one that cannot be taken is said
// on standard error in the words of console tools, quoted as given. What is
// left is converted; the status is 2 only when nothing was taken in, else
// 1 whenever a PATH was refused.
TEST(Cli, EachPathThatCannotBeTakenIsSaidAndTheRestConverted) {
    TempFolder temp;
    const fs::path& root = temp.path();
    ASSERT_TRUE(makeMovie(root / "good.mov", MovieKind::H264Aac));
    std::ofstream(root / "notes.txt") << "x";
    std::ofstream(root / "locked.mov") << "x";
    fs::create_directory(root / "empty");
    std::ofstream(root / "empty/notes.txt") << "x";
    fs::create_directory(root / "closed");
    // A tree for -r with a subfolder that may not be listed.
    ASSERT_TRUE(makeMovie(root / "tree/ok/c.mov", MovieKind::H264Aac));
    fs::create_directories(root / "tree/shut/deeper");
    // Only root and tree/ok are opened; the closed entries below get mode 000 after the copy is
    // made.
    const auto [cli, limits] = boundByPermissions(root, {root / "tree/ok"});
    ASSERT_TRUE(fs::exists(cli));
    fs::permissions(root / "locked.mov", fs::perms::none);
    fs::permissions(root / "closed", fs::perms::none);
    fs::permissions(root / "tree/shut", fs::perms::none);

    const std::string missing = ": No such file or directory\n";
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        int status;
        std::string err;
        std::string out;
    };
    // Each case is a fresh run. The status is 2 when nothing was taken in, and 1 when something
    // converted but a path was refused.
    const Case cases[] = {
        {"a missing file", {"missing.mov"}, 2, "tavrelin-cli: cannot access 'missing.mov'" + missing, ""},
        {"a missing folder", {"gone/"}, 2, "tavrelin-cli: cannot access 'gone/'" + missing, ""},
        {"a missing file in a missing folder", {"gone/clip.mov"}, 2,
         "tavrelin-cli: cannot access 'gone/clip.mov'" + missing, ""},
        {"a file that is not a movie", {"notes.txt"}, 2, "tavrelin-cli: 'notes.txt' is not a .mov file\n", ""},
        {"a movie that may not be read", {"locked.mov"}, 2,
         "tavrelin-cli: cannot access 'locked.mov': Permission denied\n", ""},
        {"a folder that may not be listed", {"closed"}, 2,
         "tavrelin-cli: cannot open directory 'closed': Permission denied\n", ""},
        {"a folder without movies", {"empty"}, 2, "", "No MOV files were found. Subfolders are ignored.\n"},
        {"a tree without movies", {"-r", "empty"}, 2, "", "No MOV files were found.\n"},
        {"an empty argument", {""}, 2, "tavrelin-cli: cannot access '': No such file or directory\n", ""},
        {"a subfolder of a walk that may not be listed", {"-r", "tree/"}, 1,
         "tavrelin-cli: cannot open directory 'tree/shut': Permission denied\n",
         Complete + (root / "tree/ok/c.mov").string() + CompleteDetail + "\nFinished: 1 converted, 0 not converted.\n"},
        // Last: it converts.
        {"good and bad paths mixed", {"missing.mov", "good.mov", "./notes.txt"}, 1,
         "tavrelin-cli: cannot access 'missing.mov'" + missing + "tavrelin-cli: './notes.txt' is not a .mov file\n",
         Complete + (root / "good.mov").string() + CompleteDetail + "\nFinished: 1 converted, 0 not converted.\n"},
    };
    // A user whom no permission stops (one with CAP_DAC_OVERRIDE, say) is
    // shown no refusal for them.
    const bool permissionsBind = limits.runAsUser || ::access((root / "locked.mov").c_str(), R_OK) != 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        if (!permissionsBind && each.err.find("Permission denied") != std::string::npos) continue;
        // Run in the folder, so that the paths are given as a person types them.
        std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", root.string(), cli};
        argv.insert(argv.end(), each.paths.begin(), each.paths.end());
        const auto result = test::runChild(argv, limits);
        EXPECT_TRUE(result.exitedWith(each.status)) << result.describe() << result.err;
        EXPECT_EQ(result.err, each.err);
        EXPECT_EQ(result.out, each.out);
    }
    fs::permissions(root / "closed", fs::perms::owner_all);
    fs::permissions(root / "tree/shut", fs::perms::owner_all);
    // Only good.mov's output lands in the root output folder; the tree case writes into
    // tree/ok/MP4 Converted instead.
    EXPECT_EQ(listTree(root / "MP4 Converted"), std::vector<std::string>{"good.mp4"});
}

// Lines that could not be written are never a clean run: the exit status
// says so (1), and so does standard error. The conversion itself goes on.
TEST(Cli, AnOutputThatCannotBeWrittenFailsTheRun) {
    // Writing to /dev/full fails with "No space left on device"; the test is skipped where that
    // device is absent.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempFolder temp;
    ASSERT_TRUE(makeMovie(temp.path() / "a.mov", MovieKind::H264Aac));
    const auto intoFull = [](const std::vector<std::string>& arguments) {
        // The CLI path is $0. Standard output goes to /dev/full, while standard error stays
        // captured.
        std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", TAVRELIN_CLI_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv);
    };
    const std::string failed = "tavrelin-cli: standard output could not be written: No space left on device\n";
    // This job would convert, which normally gives status 0. The failed write alone turns it into
    // 1.
    const auto dry = intoFull({"-n", (temp.path() / "a.mov").string()});
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.err, failed);
    const auto real = intoFull({"--json", (temp.path() / "a.mov").string()});
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(real.err, failed);
    // The MP4 is still written, even though its report line was lost.
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "MP4 Converted/a.mp4"));
    // --help normally exits 0; failing to write the help text gives 1.
    const auto help = intoFull({"--help"});
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err, failed);
    // A run that fails anyway keeps its status.
    const auto again = intoFull({(temp.path() / "a.mov").string()});
    EXPECT_EQ(again.status, 1);
}

// With the current folder deleted a relative PATH names nothing: the CLI
// says so and ends as on a usage error, making and converting nothing.
TEST(Cli, ARelativePathWithTheCurrentFolderGoneIsRefused) {
    TempFolder temp;
    ASSERT_TRUE(makeMovie(temp.path() / "a.mov", MovieKind::H264Aac));
    const fs::path gone = temp.path() / "gone";
    fs::create_directory(gone);
    // $0 is the CLI, $1 the folder that is entered and then removed, and $2 the absolute movie
    // path. clip.mov is relative to the deleted folder.
    const auto result = runCommand({"sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$0\" \"$2\" clip.mov",
                                    TAVRELIN_CLI_PATH, gone.string(), (temp.path() / "a.mov").string()});
    // The absolute a.mov is valid, yet the run ends with status 2 before converting anything. A
    // relative path that cannot be resolved stops the whole run, unlike a single missing file.
    EXPECT_EQ(result.status, 2) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "tavrelin-cli: The current folder cannot be found (No such file or directory), so the relative path "
              "\u201Cclip.mov\u201D names no location.\n");
    EXPECT_FALSE(fs::exists(temp.path() / "MP4 Converted"));
}

}  // namespace
}  // namespace tavrelin::test
