// Movies whose metadata boxes do not hold what they declare. Other readers
// refuse such a file outright (ffmpeg will not open a `keys` box claiming
// 2^32 - 1 keys), and a copy of the box would make the output unreadable
// too: each must end NOT CONVERTED with the reason, and nothing written.
#include <gtest/gtest.h>

#include <functional>

#include "support/box_map.h"
#include "support/case_runner.h"

namespace tavrelin::reliability {
namespace {

// Which box a damage applies to, found in the source's box map.
enum class Target { Keys, FirstItem, FirstItemsFirstBox };

struct MetadataDamage {
    const char* name;
    Target target;
    std::function<void(Bytes&, const BoxPlace&)> edit;
    const char* clause;
};

const std::vector<MetadataDamage> kDamages{
    {"keys count 2^32-1", Target::Keys,
     [](Bytes& f, const BoxPlace& b) { writeU32(f, b.offset + b.headerSize + 4, 0xFFFFFFFFu); },
     "the 'keys' box declares more keys than it holds"},
    {"first key past its box", Target::Keys,
     [](Bytes& f, const BoxPlace& b) { writeU32(f, b.offset + b.headerSize + 8, static_cast<std::uint32_t>(b.size)); },
     "a key of the 'keys' box runs past the box"},
    {"ilst item past its box", Target::FirstItem,
     [](Bytes& f, const BoxPlace& b) { writeU32(f, b.offset, static_cast<std::uint32_t>(b.size + 64)); },
     "an item of the 'ilst' box runs past the box"},
    {"data box past its item", Target::FirstItemsFirstBox,
     [](Bytes& f, const BoxPlace& b) { writeU32(f, b.offset, static_cast<std::uint32_t>(b.size + 16)); },
     "a box inside an 'ilst' item runs past the item"},
};

const BoxPlace* find(const std::vector<BoxPlace>& boxes, Target target) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const bool inMeta = boxes[i].path.find("meta/") != std::string::npos;
        if (target == Target::Keys && boxes[i].type == "keys" && inMeta) return &boxes[i];
        // The box map lists a box's children right after it.
        if (boxes[i].type == "ilst" && inMeta) {
            const std::size_t at = i + (target == Target::FirstItem ? 1 : 2);
            if (target != Target::Keys && at < boxes.size() && boxes[at].depth > boxes[i].depth) return &boxes[at];
        }
    }
    return nullptr;
}

// A phone-style `moov/meta` (QuickTime layout), and ffmpeg's own `udta/meta`,
// which the engine carries byte for byte.
struct MetadataSource {
    const char* label;
    std::string path;  // empty: made with ffmpeg
};

TEST(HostileMetadata, EveryDamagedMetadataBoxEndsNotConvertedWithItsReason) {
    if (ffmpegPath().empty() || ffprobePath().empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    TempDir folder("tavrelin-hostile-metadata");
    MovieRecipe recipe;
    recipe.metadata = true;
    const std::string made = folder / "made.mov";
    ASSERT_EQ(makeMovie(made, recipe), "");
    const std::vector<MetadataSource> sources{
        {"udta/meta", made},
        {"moov/meta", std::string(TAVRELIN_QUIRK_FIXTURE_DIR) + "/quirk_quicktime_moov_meta.mov"},
    };

    std::vector<HostileCase> cases;
    std::vector<std::string> expected;
    for (const auto& source : sources) {
        const auto bytes = readFile(source.path);
        ASSERT_TRUE(bytes) << source.path;
        const auto boxes = mapBoxes(*bytes);
        for (const auto& damage : kDamages) {
            const BoxPlace* box = find(boxes, damage.target);
            ASSERT_NE(box, nullptr) << source.label << ": no box for " << damage.name;
            ASSERT_NE(box->path.find(source.label), std::string::npos) << box->path;
            Bytes damaged = *bytes;
            damage.edit(damaged, *box);
            cases.push_back({std::string(source.label) + " " + damage.name, std::move(damaged)});
            expected.push_back(std::string("The file is not a readable QuickTime movie (") + damage.clause + ").");
        }
    }

    TempDir work("tavrelin-hostile-metadata-run", true);
    const auto outcomes = runHostileCases(cases, work.path());
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(outcomes[i].name);
        EXPECT_EQ(outcomes[i].state, "NOT CONVERTED");
        EXPECT_EQ(outcomes[i].detail, expected[i]);
        // Nothing in the output folder, the source unchanged, one clean job.
        EXPECT_TRUE(outcomes[i].problems.empty()) << describeProblems({outcomes[i]});
    }
}

}  // namespace
}  // namespace tavrelin::reliability
