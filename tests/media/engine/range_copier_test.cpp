/*
 * Checks RangeCopier against real files. CopyFiles writes a source of seeded random bytes and an
 * empty output into a per-process temporary directory. The first test copies each table's spans
 * with the kernel path on or disabled, rebuilds the expected output in memory and compares it with
 * the file, and checks that the progress callback's byte total equals the sum of the lengths. The
 * second test expects an IO failure mentioning "ended before" when the source runs out, and a
 * Cancelled failure when the cancel flag is already set.
 */
#include "platform/media/io/range_copier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tavrelin::media::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A source file of recognisable bytes and an empty output file, removed at the end.
class CopyFiles {
public:
    // The directory name holds the process ID, so test processes running at once do not share
    // files. Within one process, each CopyFiles reuses it and removes it on destruction.
    explicit CopyFiles(std::size_t sourceSize) {
        dir_ = std::filesystem::temp_directory_path() / ("tavrelin-copier-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // A fixed seed makes the bytes repeat between runs, while making them varied enough that a
        // shifted copy does not match.
        std::mt19937 random(7);
        source.resize(sourceSize);
        for (auto& b : source) b = std::uint8_t(random());
        sourceFd = ::open((dir_ / "in").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        outputFd = ::open((dir_ / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(::pwrite(sourceFd, source.data(), source.size(), 0), ssize_t(source.size()));
    }
    ~CopyFiles() {
        ::close(sourceFd);
        ::close(outputFd);
        std::filesystem::remove_all(dir_);
    }
    Bytes output() const {
        // The size is taken from the end of the file. pread ignores the file offset that lseek
        // moves.
        Bytes bytes(std::size_t(::lseek(outputFd, 0, SEEK_END)));
        EXPECT_EQ(::pread(outputFd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        return bytes;
    }

    Bytes source;
    int sourceFd = -1;
    int outputFd = -1;

private:
    std::filesystem::path dir_;
};

// One copy: `length` bytes from `sourceOffset` in the source to `outputOffset` in the output.
struct Span {
    std::uint64_t sourceOffset, outputOffset, length;
};

struct CopyCase {
    const char* name;
    // Passed to the copier as its block size.
    std::uint64_t blockSize;
    std::vector<Span> spans;
};

// Spans as a layout makes them: the first on the source's grid, and the
// payloads of later fragments packed behind it, off the grid by the headers
// left out between them; lengths that cross the copier's buffer several times.
const CopyCase copyCases[] = {
    {"one span on the grid", 65536, {{70000, 4464, 3'000'123}}},
    {"fragments packed behind each other", 65536,
     {{1723, 67259, 1'200'001}, {1'201'724 + 5110, 67259 + 1'200'001, 700'000}, {1'910'000, 1'967'260, 333}}},
    {"off the grid by one byte", 4096, {{4096, 4097, 2'100'000}}},
    {"tiny spans", 1, {{3, 5, 100}, {200, 105, 1}, {500, 106, 7}}},
};

TEST(RangeCopier, CopiesEverySpanToItsPlaceInKernelOrThroughTheBuffer) {
    // Traced for the second case: span 1 ends at source 1'201'724 and output 1'267'260. Span 2
    // skips 5110 source bytes but is written right behind, at output 1'267'260, and span 3 starts
    // at 1'267'260 + 700'000 = 1'967'260.
    for (const auto& c : copyCases) {
        for (bool kernelCopy : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (kernelCopy ? ", kernel copy" : ", buffer only"));
            CopyFiles files(4'000'000);
            // `end` tracks the furthest output byte written. Gaps before a span, such as bytes 0
            // to 4 in the tiny case, stay zero in `expected`, and the file must read back zeros
            // there.
            std::uint64_t reported = 0, expectedTotal = 0, end = 0;
            RangeCopier copier(files.sourceFd, files.outputFd, c.blockSize, nullptr,
                               [&](std::uint64_t bytes) { reported += bytes; });
            if (!kernelCopy) copier.disableKernelCopy();
            Bytes expected;
            for (const auto& span : c.spans) {
                auto copied = copier.copy(span.sourceOffset, span.outputOffset, span.length);
                ASSERT_TRUE(copied) << copied.failure().reason;
                expectedTotal += span.length;
                end = std::max(end, span.outputOffset + span.length);
                expected.resize(std::size_t(end));
                std::copy_n(files.source.begin() + std::ptrdiff_t(span.sourceOffset), span.length,
                            expected.begin() + std::ptrdiff_t(span.outputOffset));
            }
            EXPECT_TRUE(files.output() == expected);
            // The callback is handed the bytes copied each time, so its total must equal the sum
            // of the span lengths.
            EXPECT_EQ(reported, expectedTotal);
        }
    }
}

TEST(RangeCopier, ASourceShorterThanTheRangeOrACancelIsAFailure) {
    for (bool kernelCopy : {true, false}) {
        // One output offset is on the 4096 grid's near side and one is 9 bytes past it, so both
        // the aligned and the unaligned start are checked.
        for (std::uint64_t outputOffset : {std::uint64_t(100), std::uint64_t(4096 + 9)}) {
            CopyFiles files(10'000);
            RangeCopier copier(files.sourceFd, files.outputFd, 4096, nullptr, nullptr);
            if (!kernelCopy) copier.disableKernelCopy();
            // The source holds 10'000 bytes, so 20'000 from offset 100 runs out after 9'900.
            auto copied = copier.copy(100, outputOffset, 20'000);
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.failure().kind, FailureKind::IO);
            EXPECT_NE(copied.failure().reason.find("ended before"), std::string::npos) << copied.failure().reason;

            // The flag is set before the copy begins, so the copier must report Cancelled rather
            // than copy the 5000 bytes.
            std::atomic<bool> cancel{true};
            RangeCopier cancelled(files.sourceFd, files.outputFd, 4096, &cancel, nullptr);
            auto stopped = cancelled.copy(100, outputOffset, 5000);
            ASSERT_FALSE(stopped);
            EXPECT_EQ(stopped.failure().kind, FailureKind::Cancelled);
        }
    }
}

}  // namespace
}  // namespace tavrelin::media::test
