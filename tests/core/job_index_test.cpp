// The index intake builds of the job list: found by text, by identity, and
// what a call learns on the way.
#include <gtest/gtest.h>

#include "core/job_index.h"

namespace tavrelin::test {
namespace {

std::shared_ptr<VideoJob> job(const char* source, std::optional<FileIdentity> identity = std::nullopt) {
    auto made = std::make_shared<VideoJob>();
    made->setSource(std::make_shared<const FileURL>(source));
    made->setSourceIdentity(identity);
    return made;
}

TEST(JobIndex, FindsAListedJobByStandardizedText) {
    const JobList list{job("/m/a.mov"), job("/m/x/../b.mov"), job("/m/b.mov"), job("/m/./A.mov")};
    const JobIndex index(list, 0);
    EXPECT_EQ(index.jobNamed(FileURL("/m/a.mov")), list[0].get());
    EXPECT_EQ(index.jobNamed(FileURL("/m/y/../a.mov")), list[0].get());
    // Of two jobs with one text the earlier is found.
    EXPECT_EQ(index.jobNamed(FileURL("/m/b.mov")), list[1].get());
    EXPECT_EQ(index.jobNamed(FileURL("/m/A.mov")), list[3].get());  // letter case counts
    EXPECT_EQ(index.jobNamed(FileURL("/m/c.mov")), nullptr);
}

TEST(JobIndex, FindsByIdentityWhatTheCallLearntFirst) {
    const JobList list{job("/m/a.mov", FileIdentity{1, 5}), job("/m/b.mov", FileIdentity{1, 5}),
                       job("/m/c.mov", FileIdentity{1, 7}), job("/m/d.mov")};
    JobIndex index(list, 1);
    EXPECT_EQ(index.jobWithIdentity({1, 5}), list[0].get());  // the earlier of two
    EXPECT_EQ(index.jobWithIdentity({1, 7}), list[2].get());
    EXPECT_EQ(index.jobWithIdentity({2, 7}), nullptr);

    // Asked again, d turns out to be the file c had; the first answer learnt stays.
    index.learnIdentity({1, 7}, *list[3]);
    EXPECT_EQ(index.jobWithIdentity({1, 7}), list[3].get());
    index.learnIdentity({1, 7}, *list[1]);
    EXPECT_EQ(index.jobWithIdentity({1, 7}), list[3].get());
}

TEST(JobIndex, RemembersJobsTakenIn) {
    const JobList list{job("/m/a.mov", FileIdentity{1, 5})};
    JobIndex index(list, 2);
    index.learnIdentity({1, 9}, *list[0]);

    // A new job owns its identity from now on, and names its text unless the text has a job.
    const auto fresh = job("/m/sub/../new.mov", FileIdentity{1, 9});
    index.remember(fresh);
    EXPECT_EQ(index.jobNamed(FileURL("/m/new.mov")), fresh.get());
    EXPECT_EQ(index.jobWithIdentity({1, 9}), fresh.get());
    const auto sameText = job("/m/a.mov", FileIdentity{1, 6});
    index.remember(sameText);
    EXPECT_EQ(index.jobNamed(FileURL("/m/a.mov")), list[0].get());
    EXPECT_EQ(index.jobWithIdentity({1, 6}), sameText.get());

    // Another name of a listed file: its text finds that job, a taken text stays.
    index.nameAlso(FileURL("/n/./hard.mov"), *list[0]);
    EXPECT_EQ(index.jobNamed(FileURL("/n/hard.mov")), list[0].get());
    index.nameAlso(FileURL("/m/new.mov"), *list[0]);
    EXPECT_EQ(index.jobNamed(FileURL("/m/new.mov")), fresh.get());
}

// The index keeps what its keys are made of: the list may go first.
TEST(JobIndex, OutlivesTheListItWasMadeFrom) {
    auto list = std::make_unique<JobList>(JobList{job("/m/a.mov"), job("/m/x/../b.mov")});
    const auto keptJob = (*list)[1];
    const JobIndex index(*list, 0);
    list.reset();
    EXPECT_EQ(index.jobNamed(FileURL("/m/b.mov")), keptJob.get());
}

}  // namespace
}  // namespace tavrelin::test
