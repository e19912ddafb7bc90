/*
 * Drives the window's intake through the harness: scripted choosers, drag and drop, and paths
 * handed over during a batch. Each test then checks the job list, the summary line and the convert
 * button. Paths under /t exist only in the fake file services. The folder tests pass the real file
 * manager and a temporary folder that MovieFolder builds on disk. The last test checks which
 * output folders the open button reveals, through the harness's recording revealer.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>

#include "core/texts.h"
#include "tests/ui/ui_harness.h"

namespace tavrelin::test {
namespace {

// The sources' paths in list order, so tests can check both what was taken and its order.
std::vector<std::string> sources(const WindowHarness& h) {
    std::vector<std::string> out;
    for (const auto& job : *h.delegate->jobs()) out.push_back(job->source()->path());
    return out;
}

// a.mov, B.MOV, .hidden.mov, notes.txt and sub/c.mov.
struct MovieFolder {
    // Makes each parent folder first so "sub/c.mov" can be written, then gives every file one
    // byte. The contents need not be movies, since these tests only check what is listed.
    MovieFolder() {
        for (const char* name : {"a.mov", "B.MOV", ".hidden.mov", "notes.txt", "sub/c.mov"}) {
            QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
            std::ofstream(dir.filePath(name).toStdString()) << "x";
        }
    }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Removed with its contents when the MovieFolder is destroyed.
    QTemporaryDir dir;
};

// The chooser's answers start as nullopt, so both dialogs answer Cancel. The counts show each
// dialog was still asked once.
TEST(Choosers, CancelChangesNothing) {
    WindowHarness h;
    h.add({"/t/a.mov"});
    const QString summary = h.summaryText();
    QTest::mouseClick(h.buttonTitled("Choose MOV files"), Qt::LeftButton);
    QTest::mouseClick(h.buttonTitled("Choose folder"), Qt::LeftButton);
    EXPECT_EQ(h.chooser.filesAsked, 1);
    EXPECT_EQ(h.chooser.foldersAsked, 1);
    EXPECT_EQ(h.summaryText(), summary);
    EXPECT_EQ(sources(h), (std::vector<std::string>{"/t/a.mov"}));
    EXPECT_TRUE(h.convertButton()->isEnabled());
}

// notes.txt is dropped, the upper-case extension is accepted, and z stays before a as chosen.
TEST(Choosers, ChosenFilesGoToIntakeInTheirOrder) {
    WindowHarness h;
    h.chooser.files = std::vector<FileURL>{FileURL("/t/z.mov"), FileURL("/t/a.MOV"), FileURL("/t/notes.txt")};
    QTest::mouseClick(h.buttonTitled("Choose MOV files"), Qt::LeftButton);
    EXPECT_EQ(sources(h), (std::vector<std::string>{"/t/z.mov", "/t/a.MOV"}));
    EXPECT_EQ(h.summaryText(), "2 MOV files ready for lossless remuxing.");
    // The same files again add nothing, but the count and the button stay.
    QTest::mouseClick(h.buttonTitled("Choose MOV files"), Qt::LeftButton);
    // The repeated files are not listed twice.
    EXPECT_EQ(h.model().rowCount(), 2);
    EXPECT_EQ(h.summaryText(), "2 MOV files ready for lossless remuxing.");
    EXPECT_TRUE(h.convertButton()->isEnabled());
}

TEST(Choosers, AFolderGivesItsTopLevelMovies) {
    MovieFolder folder;
    WindowHarness h(&defaultFileManager());
    // The last argument marks the path as a directory.
    h.chooser.folder = FileURL::fileURLWithPath(folder.dir.path().toStdString(), true);
    QTest::mouseClick(h.buttonTitled("Choose folder"), Qt::LeftButton);
    auto got = sources(h);
    std::sort(got.begin(), got.end());
    // The hidden file, the text file and the subfolder's movie are left out. The list is sorted
    // first because the folder's listing order is not relied on.
    EXPECT_EQ(got, (std::vector<std::string>{folder.path("B.MOV"), folder.path("a.mov")}));
    EXPECT_EQ(h.summaryText(), "2 MOV files ready for lossless remuxing.");
}

TEST(Choosers, AFolderWithoutMoviesStillReachesIntake) {
    QTemporaryDir empty;
    std::ofstream(empty.filePath("notes.txt").toStdString()) << "x";
    // Runs once with an empty list and once with three jobs. The empty folder changes the summary
    // only when nothing is listed, and the button follows the jobs.
    for (bool withJobs : {false, true}) {
        WindowHarness h(&defaultFileManager());
        if (withJobs) h.add({"/t/a.mov", "/t/b.mov", "/t/c.mov"});
        h.chooser.folder = FileURL::fileURLWithPath(empty.path().toStdString(), true);
        QTest::mouseClick(h.buttonTitled("Choose folder"), Qt::LeftButton);
        EXPECT_EQ(h.summaryText(), withJobs ? "3 MOV files ready for lossless remuxing."
                                            : "No MOV files were found. Subfolders are ignored.");
        EXPECT_EQ(h.convertButton()->isEnabled(), withJobs);
    }
}

// A folder that cannot be read gives the same line as one with no movies.
TEST(Choosers, AnUnreadableFolderCountsAsEmpty) {
    WindowHarness h(&defaultFileManager());
    h.chooser.folder = FileURL("/nonexistent/folder/");
    QTest::mouseClick(h.buttonTitled("Choose folder"), Qt::LeftButton);
    EXPECT_EQ(h.summaryText(), "No MOV files were found. Subfolders are ignored.");
}

// Sends a drag-enter and then a drop at the window's centre. The enter must be accepted first, as
// a desktop delivers a drop only after that; if it is not, the ASSERT returns from this helper.
void drop(MainWindow& window, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF at(window.width() / 2.0, window.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
}

TEST(Drop, FilesAreTakenLikeChosenFiles) {
    MovieFolder folder;
    WindowHarness h(&defaultFileManager());
    drop(*h.window, {QUrl::fromLocalFile(QString::fromStdString(folder.path("a.mov"))),
                     QUrl::fromLocalFile(QString::fromStdString(folder.path("notes.txt"))),
                     QUrl::fromLocalFile(QString::fromStdString(folder.path("sub/c.mov")))});
    // A dropped file is taken even from a subfolder, unlike a folder's contents, and the text file
    // is left out.
    EXPECT_EQ(sources(h), (std::vector<std::string>{folder.path("a.mov"), folder.path("sub/c.mov")}));
}

TEST(Drop, OneFolderIsTakenLikeAChosenFolder) {
    MovieFolder folder;
    WindowHarness h(&defaultFileManager());
    drop(*h.window, {QUrl::fromLocalFile(folder.dir.path())});
    auto got = sources(h);
    std::sort(got.begin(), got.end());
    // One dropped folder gives its top-level movies, as the chooser does.
    EXPECT_EQ(got, (std::vector<std::string>{folder.path("B.MOV"), folder.path("a.mov")}));
}

TEST(Drop, NonLocalUrlsAreRefused) {
    WindowHarness h;
    QMimeData mime;
    mime.setUrls({QUrl("https://example.com/a.mov")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.window, &enter);
    // A web URL is refused at the drag-enter, so nothing reaches intake.
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(h.delegate->jobs()->empty());
}

// Whatever arrives during a batch (paths handed over, a chooser, a drop)
// joins it at the end of the list.
TEST(Intake, DuringABatchWhatArrivesJoinsIt) {
    WindowHarness h;
    h.add({"/t/a.mov"});
    h.delegate->convertAll();
    // The fake media's export stays running until the test finishes it, so the batch is still on
    // while the rest arrives.
    ASSERT_TRUE(h.delegate->converting());

    h.window->actions().takePaths({FileURL("/t/b.mov")});
    h.chooser.files = std::vector<FileURL>{FileURL("/t/c.mov")};
    QTest::mouseClick(h.buttonTitled("Choose MOV files"), Qt::LeftButton);
    drop(*h.window, {QUrl::fromLocalFile("/t/d.mov"), QUrl::fromLocalFile("/t/e.mov")});
    // The four later files join behind a in the order they arrived, and the summary stays on
    // converting.
    EXPECT_EQ(sources(h), (std::vector<std::string>{"/t/a.mov", "/t/b.mov", "/t/c.mov", "/t/d.mov", "/t/e.mov"}));
    EXPECT_EQ(h.summaryText(), QString::fromUtf8(texts::SummaryConverting));
    EXPECT_EQ(h.convertButton()->text(), "Stop");

    // Each job's session appears only after the previous one finishes. Waiting for done + 1
    // sessions makes sure the right one exists before it is finished.
    for (std::size_t done = 0; done < 5; ++done) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.media.sessions.size() == done + 1; }, WaitLimitMs));
        h.media.sessions[done]->finish(ExportStatus::Completed);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
    // All five count as converted, including those that joined mid-batch.
    EXPECT_EQ(h.summaryText(), "Finished: 5 converted, 0 not converted.");
}

TEST(OpenOutput, RevealsTheLastOutputFolder) {
    WindowHarness h;
    h.window->actions().openOutput(h.delegate->lastOutputFolder());
    // Nothing has been converted yet, so there is no folder to reveal.
    EXPECT_TRUE(h.revealer.revealed.empty()) << "no output yet: nothing happens";

    h.add({"/t/one/a.mov", "/t/two/b.mov"});
    h.delegate->convertAll();
    // Completing a makes /t/one's output folder the last one. The wait for the second session
    // means b is now running.
    h.media.sessions.back()->finish(ExportStatus::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.media.sessions.size() == 2; }, WaitLimitMs));
    EXPECT_TRUE(h.openButton()->isEnabled()) << "enabled while the batch goes on";
    QTest::mouseClick(h.openButton(), Qt::LeftButton);
    h.media.sessions.back()->finish(ExportStatus::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
    QTest::mouseClick(h.openButton(), Qt::LeftButton);
    // The click during the batch reveals a's folder, and the click after it reveals b's, each "MP4
    // Converted" beside its source.
    EXPECT_EQ(h.revealer.revealed,
              (std::vector<std::string>{"/t/one/MP4 Converted/", "/t/two/MP4 Converted/"}));
}

}  // namespace
}  // namespace tavrelin::test
