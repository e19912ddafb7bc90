// Damaged and hostile movies through the whole batch (tavrelin-cli in a child
// process per input): every one must end in bounded time and memory as one
// job, either "NOT CONVERTED" with a readable reason and nothing left in the
// output folder, or "COMPLETE" with an output whose streams equal the source's.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/case_runner.h"
#include "support/mutations.h"

namespace tavrelin::reliability {
namespace {

struct Source {
    std::string label;
    MovieRecipe recipe;
    Bytes bytes;
    // Re-muxed by ffmpeg into fragments (an empty moov, then moof + mdat).
    bool fragmented = false;
};

// The cases made from `source`, marked as fragmented when it is.
std::vector<HostileCase> from(const Source& source, std::vector<HostileCase> cases) {
    for (auto& c : cases) c.fragmented = source.fragmented;
    return cases;
}

// ffmpeg's own fragments of the movie at `path`, written to `fragments`.
std::string remuxAsFragments(const std::string& path, const std::string& fragments) {
    const auto remux = runChild({ffmpegPath(), "-nostdin", "-v", "error", "-i", path, "-c", "copy", "-movflags",
                                 "frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "400000", "-f",
                                 "mov", fragments},
                                toolLimits());
    return remux.exitedWith(0) ? "" : remux.describe();
}

class CorruptionSweep : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempDir("tavrelin-sweep-src");
        sources_ = new std::vector<Source>{
            {"moov-last", MovieRecipe{}, {}},
            {"moov-first", MovieRecipe{}, {}},
            {"video-only+metadata", MovieRecipe{}, {}},
            {"fragmented", MovieRecipe{}, {}, true},
            // Fragments hold AC-3 entries without dac3: the box is built
            // from the first frame, which may be damaged too.
            {"fragmented-ac3", MovieRecipe{}, {}, true},
        };
        (*sources_)[4].recipe.audioCodec = "ac3";
        (*sources_)[1].recipe.moovFirst = true;
        (*sources_)[2].recipe.audio = false;
        (*sources_)[2].recipe.metadata = true;
        for (auto& source : *sources_) {
            const std::string path = *folder_ / (source.label + ".mov");
            setupError_ = makeMovie(path, source.recipe);
            if (!setupError_.empty()) return;
            std::string made = path;
            if (source.fragmented) {
                made = *folder_ / (source.label + "-fragments.mov");
                setupError_ = remuxAsFragments(path, made);
                if (!setupError_.empty()) return;
            }
            source.bytes = readFile(made).value_or(Bytes{});
        }
    }
    static void TearDownTestSuite() {
        delete sources_;
        delete folder_;
    }

    void SetUp() override {
        if (ffmpegPath().empty() || ffprobePath().empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        ASSERT_EQ(setupError_, "");
    }

    // Runs the cases and fails with every broken promise listed.
    void sweep(const std::vector<HostileCase>& cases) {
        TempDir work("tavrelin-sweep", true);
        const auto outcomes = runHostileCases(cases, work.path());
        const auto totals = summarize(outcomes);
        std::printf("%zu inputs: %zu COMPLETE, %zu NOT CONVERTED, %zu with problems; slowest %.2f s (%s); "
                    "peak resident %zu MiB\n",
                    totals.cases, totals.complete, totals.notConverted, totals.withProblems, totals.slowestSeconds,
                    totals.slowestCase.c_str(), totals.peakResidentBytes >> 20);
        RecordProperty("inputs", static_cast<int>(totals.cases));
        RecordProperty("complete", static_cast<int>(totals.complete));
        EXPECT_EQ(totals.withProblems, 0u) << describeProblems(outcomes);
    }

    static std::vector<Source>& sources() { return *sources_; }

private:
    static inline TempDir* folder_ = nullptr;
    static inline std::vector<Source>* sources_ = nullptr;
    static inline std::string setupError_;
};

// The undamaged sources convert; otherwise the sweep below would prove little.
TEST_F(CorruptionSweep, UndamagedSourcesConvert) {
    std::vector<HostileCase> cases;
    for (const auto& s : sources()) cases.push_back({s.label + " undamaged", s.bytes, s.fragmented});
    TempDir work("tavrelin-sweep", true);
    const auto outcomes = runHostileCases(cases, work.path());
    for (const auto& o : outcomes) {
        EXPECT_EQ(o.state, "COMPLETE") << o.name << ": " << o.detail;
        EXPECT_TRUE(o.problems.empty()) << describeProblems({o});
    }
}

TEST_F(CorruptionSweep, Truncations) {
    std::vector<HostileCase> cases;
    for (const auto& s : sources()) {
        auto more = from(s, truncations(s.label, s.bytes));
        cases.insert(cases.end(), more.begin(), more.end());
    }
    sweep(cases);
}

TEST_F(CorruptionSweep, BitFlips) {
    std::vector<HostileCase> cases;
    for (const auto& s : sources()) {
        auto more = from(s, bitFlips(s.label, s.bytes));
        cases.insert(cases.end(), more.begin(), more.end());
    }
    sweep(cases);
}

TEST_F(CorruptionSweep, StructuralEdits) {
    std::vector<HostileCase> cases;
    for (const auto& s : sources()) {
        auto more = from(s, structuralEdits(s.label, s.bytes));
        cases.insert(cases.end(), more.begin(), more.end());
    }
    sweep(cases);
}

// A fragmented movie followed by a flood of empty fragments (8-byte `moof`
// boxes, nothing in them): each costs next to nothing to write but a header
// to read. Up to the engine's limit of a million fragments (MaxFragmentCount)
// the movie converts; past it, it is refused with a sentence. Either way the
// run stays within the case runner's CPU-time limit and well within memory.
TEST_F(CorruptionSweep, AFloodOfEmptyFragmentsIsBounded) {
    constexpr std::size_t MaxFragmentCount = 1'000'000;
    const Source* fragmented = nullptr;
    for (const auto& s : sources())
        if (s.fragmented) fragmented = &s;
    ASSERT_NE(fragmented, nullptr);
    const Bytes emptyMoof{0, 0, 0, 8, 'm', 'o', 'o', 'f'};
    auto flooded = [&](std::size_t count) {
        Bytes bytes = fragmented->bytes;
        bytes.reserve(bytes.size() + count * emptyMoof.size());
        for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), emptyMoof.begin(), emptyMoof.end());
        return bytes;
    };
    // The source holds a handful of fragments of its own.
    const std::vector<HostileCase> cases{
        {"just under a million fragments", flooded(MaxFragmentCount - 100), true},
        {"over a million fragments", flooded(MaxFragmentCount), true},
    };
    TempDir work("tavrelin-sweep-flood", true);
    const auto outcomes = runHostileCases(cases, work.path());
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].state, "COMPLETE") << outcomes[0].detail;
    EXPECT_EQ(outcomes[1].state, "NOT CONVERTED");
    EXPECT_EQ(outcomes[1].detail, "The movie is split into more fragments than can be converted (over a million).");
    // AddressSanitizer keeps freed blocks in quarantine and pads every
    // allocation, which makes the same run take about twice the memory.
    const std::size_t residentBound = (builtWithAddressSanitizer() ? std::size_t{1024} : std::size_t{256}) << 20;
    for (const auto& o : outcomes) {
        EXPECT_TRUE(o.problems.empty()) << describeProblems({o});
        EXPECT_LT(o.peakResidentBytes, residentBound) << o.name;
    }
}

TEST_F(CorruptionSweep, PathologicalInputs) {
    auto cases = pathologicalInputs();
    // A fragmented movie: sample data in moof/mdat pairs after an empty moov.
    TempDir work("tavrelin-sweep-frag");
    const std::string fragmented = work / "fragmented.mov";
    ASSERT_EQ(makeMovie(fragmented, MovieRecipe{}), "");
    // Re-mux the made movie as fragments with ffmpeg itself.
    const std::string fragments = work / "fragments.mov";
    const auto remux = runChild({ffmpegPath(), "-nostdin", "-v", "error", "-i", fragmented, "-c", "copy", "-movflags",
                                 "frag_keyframe+empty_moov", "-f", "mov", fragments},
                                toolLimits());
    ASSERT_TRUE(remux.exitedWith(0)) << remux.describe();
    cases.push_back({"fragmented movie", readFile(fragments).value_or(Bytes{}), true});
    sweep(cases);
}

}  // namespace
}  // namespace tavrelin::reliability
