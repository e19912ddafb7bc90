// The limits children run under in these tests: CPU time bounds them, so a
// machine busy with other work cannot make a healthy run fail.
#include <gtest/gtest.h>

#include "support/movie_tools.h"

namespace tavrelin::reliability {
namespace {

TEST(ChildLimits, CpuTimeEndsABusyChild) {
    ChildLimits limits;
    limits.cpuSeconds = 1;
    const auto run = runChild({"/bin/sh", "-c", "while :; do :; done"}, limits);
    EXPECT_TRUE(run.overCpu) << run.describe();
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.describe().find("CPU time"), std::string::npos) << run.describe();
}

TEST(ChildLimits, WaitingCostsNoCpuTime) {
    ChildLimits limits;
    limits.cpuSeconds = 1;
    const auto run = runChild({"/bin/sleep", "2"}, limits);
    EXPECT_TRUE(run.exitedWith(0)) << run.describe();
}

}  // namespace
}  // namespace tavrelin::reliability
