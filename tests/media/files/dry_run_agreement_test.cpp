// The dry run against the real run on every movie these tests have: the
// device movies, the generated ones, the committed quirk movies, the kept
// regressions of the reliability tests. Each is checked with
// `tavrelin-cli --dry-run`, then converted with `tavrelin-cli`: the dry run
// must foretell the verdict, and for a movie not converted its sentence word
// for word, and must leave nothing behind. (The damaged movies of the
// corruption sweep are held to the same in its own case runner.)
#include <gtest/gtest.h>

#include <filesystem>

#include "media/files/support/fixture_library.h"
#include "media/files/support/run_command.h"
#include "support/temp_folder.h"

namespace tavrelin::mediatests {
namespace {

namespace fs = std::filesystem;

struct Verdict {
    std::string state;
    std::string detail;
    std::string trouble;  // why no verdict could be read
};

// The one job line of a console run over `movie`.
Verdict consoleVerdict(const fs::path& movie, bool dryRun) {
    std::vector<std::string> argv{TAVRELIN_CLI_PATH};
    if (dryRun) argv.push_back("--dry-run");
    argv.push_back(movie.string());
    const auto run = runCommand(argv);
    Verdict verdict;
    if (run.exitCode != 0 && run.exitCode != 1) {
        verdict.trouble = "exit " + std::to_string(run.exitCode) + ": " + run.err;
        return verdict;
    }
    const std::string line = run.out.substr(0, run.out.find('\n'));
    const auto first = line.find('\t');
    const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) {
        verdict.trouble = "no job line in: " + run.out;
        return verdict;
    }
    verdict.state = line.substr(0, first);
    verdict.detail = line.substr(second + 1);
    return verdict;
}

struct Movie {
    FixtureSource source;
    std::string name;
    fs::path file;  // set for the kept regressions, found by name otherwise
};

void PrintTo(const Movie& movie, std::ostream* os) { *os << movie.name; }

std::vector<Movie> everyMovie() {
    std::vector<Movie> movies;
    for (const auto source : {FixtureSource::Real, FixtureSource::Generated, FixtureSource::Committed})
        for (const auto& name : fixtureNames(source)) movies.push_back({source, name, {}});
    std::error_code error;
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(TAVRELIN_RELIABILITY_REGRESSIONS, error))
        if (entry.path().extension() == ".mov") kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    for (const auto& file : kept) movies.push_back({FixtureSource::Committed, file.filename().string(), file});
    return movies;
}

class DryRun : public ::testing::TestWithParam<Movie> {};

TEST_P(DryRun, TellsWhatTheRealRunDoes) {
    const Movie& movie = GetParam();
    std::string why;
    const fs::path original = movie.file.empty() ? fixtureOriginal(movie.source, movie.name, why) : movie.file;
    if (original.empty()) {
        if (movie.source == FixtureSource::Real) GTEST_SKIP() << why;
        FAIL() << why;
    }
    test::TempFolder folder;
    const fs::path source = copyInto(original, folder.path());
    ASSERT_FALSE(source.empty());

    const Verdict dry = consoleVerdict(source, true);
    ASSERT_EQ(dry.trouble, "");
    EXPECT_FALSE(fs::exists(folder.path() / "MP4 Converted")) << "the dry run made the output folder";
    const Verdict real = consoleVerdict(source, false);
    ASSERT_EQ(real.trouble, "");

    if (real.state == "COMPLETE") {
        EXPECT_EQ(dry.state, "WOULD CONVERT") << dry.detail;
    } else {
        EXPECT_EQ(real.state, "NOT CONVERTED");
        EXPECT_EQ(dry.state, "NOT CONVERTED");
        EXPECT_EQ(dry.detail, real.detail);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMovie, DryRun, ::testing::ValuesIn(everyMovie()),
                         [](const auto& info) { return testNameOf(info.param.name); });

}  // namespace
}  // namespace tavrelin::mediatests
