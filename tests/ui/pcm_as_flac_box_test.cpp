#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QSettings>

#include "core/texts.h"
#include "e2e/movie_factory.h"
#include "platform/file_services.h"
#include "platform/media/media_services.h"
#include "tests/ui/ui_harness.h"

namespace tavrelin::test {
namespace {

void forgetSettings() { QSettings(QStringLiteral("tavrelin"), QStringLiteral("tavrelin")).clear(); }

// Beside the buttons where the row has room for it, else on a line of its
// own under them; right-aligned, never cut, never over a button.
TEST(PcmAsFlacBox, SitsAtTheRightEndOfTheButtonRowWithItsToolTip) {
    forgetSettings();
    WindowHarness h;
    QCheckBox* box = h.pcmAsFlacBox();
    EXPECT_EQ(box->text(), QStringLiteral("PCM audio as FLAC (lossless)"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Video and other tracks are copied unchanged; PCM audio is compressed "
                                             "losslessly to FLAC \u2014 the decoded sound is bit-identical"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
    auto* row = h.window->findChild<QWidget*>("buttonRow");
    ASSERT_EQ(box->parentWidget(), row);
    const int oneLine = row->sizeHint().width() + 2 * 28;
    for (int width : {oneLine + 40, oneLine, oneLine - 1, 720}) {
        SCOPED_TRACE(width);
        h.window->resize(width, 620);
        QApplication::processEvents();
        EXPECT_EQ(h.window->width(), std::max(width, 720));
        EXPECT_EQ(row->geometry().right() + 1, h.window->width() - 28);
        EXPECT_EQ(box->geometry().right(), row->width() - 1);
        EXPECT_GE(box->width(), box->sizeHint().width()) << "the label is never cut";
        EXPECT_TRUE(row->rect().contains(box->geometry()));
        const auto buttons = row->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 5);
        const bool beside = width >= oneLine;
        for (auto* button : buttons) {
            EXPECT_FALSE(button->geometry().intersects(box->geometry())) << button->text().toStdString();
            if (beside)
                EXPECT_LT(button->geometry().right(), box->geometry().left());
            else
                EXPECT_LT(button->geometry().bottom(), box->geometry().top());
        }
        // What the window gives the row is all it asks for at that width.
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    }
}

TEST(PcmAsFlacBox, ReachesTheControllerAndIsRememberedForTheNextRun) {
    forgetSettings();
    {
        WindowHarness h;
        EXPECT_FALSE(h.delegate->pcmAsFlac());
        QTest::mouseClick(h.pcmAsFlacBox(), Qt::LeftButton);
        EXPECT_TRUE(h.delegate->pcmAsFlac());
    }
    {
        WindowHarness h;
        EXPECT_TRUE(h.pcmAsFlacBox()->isChecked());
        EXPECT_TRUE(h.delegate->pcmAsFlac());
        h.pcmAsFlacBox()->setChecked(false);
        EXPECT_FALSE(h.delegate->pcmAsFlac());
    }
    WindowHarness h;
    EXPECT_FALSE(h.pcmAsFlacBox()->isChecked());
    EXPECT_FALSE(h.delegate->pcmAsFlac());
}

// With the box off, the refusal names it; the batch holds the box as it was.
TEST(PcmAsFlacBox, IsNamedByTheRefusalAndFixedWhileABatchRuns) {
    forgetSettings();
    WindowHarness h;
    h.add({"/t/pcm.mov", "/t/aac.mov"});
    h.media.pcmOnly.insert("/t/pcm.mov");
    QCheckBox* box = h.pcmAsFlacBox();
    QTest::mouseClick(h.convertButton(), Qt::LeftButton);
    EXPECT_EQ(*h.delegate->jobs()->at(0)->detail(), std::string("This MOV cannot become MP4 without re-encoding. Its PCM audio can be kept "
                                       "losslessly as FLAC: turn on \u201cPCM audio as FLAC\u201d."));
    ASSERT_TRUE(h.delegate->converting());
    EXPECT_FALSE(box->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(h.delegate->pcmAsFlac());
    h.media.sessions.back()->finish(ExportStatus::Completed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.delegate->converting(); }, WaitLimitMs));
    EXPECT_TRUE(box->isEnabled());
}

// The real window over the real engine and an ffmpeg-made camera movie
// (H.264 with 16-bit PCM): refused with the way out; ticking the box makes
// the refused job "READY" again, unticking refuses it again, and ticked it
// converts with "Convert all", without adding the file again.
TEST(PcmAsFlacBox, TurnsTheRefusalOfARealPcmMovieIntoAFlacConversion) {
    forgetSettings();
    TempFolder temp;
    const std::filesystem::path movie = temp.path() / "camera.mov";
    ASSERT_TRUE(makeMovie(movie, MovieKind::H264Pcm));
    WindowHarness h(&defaultFileManager(), &defaultMediaServices());
    const auto& job = [&h]() -> VideoJob& { return *h.delegate->jobs()->at(0); };
    const auto convert = [&h] {
        QTest::mouseClick(h.convertButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&h] { return !h.delegate->converting(); }, WaitLimitMs));
    };
    const std::string refusal = std::string(texts::DetailNeedsReencoding) +
                                " Its sound is PCM little-endian ('sowt'), which MP4 players do not read." +
                                " Its PCM audio can be kept losslessly as FLAC: turn on \u201cPCM audio as FLAC\u201d.";
    h.add({movie.string()});
    convert();
    EXPECT_EQ(*job().detail(), refusal);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "MP4 Converted/camera.mp4"));
    EXPECT_FALSE(h.convertButton()->isEnabled());

    QCheckBox* box = h.pcmAsFlacBox();
    for (bool on : {true, false, true}) {
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(job().state() == JobState::Ready, on);
        EXPECT_EQ(job().state() == JobState::NotConverted, !on);
        EXPECT_EQ(h.convertButton()->isEnabled(), on);
        if (!on) {
            EXPECT_EQ(*job().detail(), refusal);
        }
    }
    convert();
    EXPECT_EQ(*job().detail(), texts::DetailCompletePcmAsFlac);
    EXPECT_EQ(h.cell(0, 1, JobTableModel::StateRole).value<JobState>(), JobState::Complete);
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "MP4 Converted/camera.mp4"));
    // Unticked now, a converted job stays converted.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(job().state(), JobState::Complete);
}

}  // namespace
}  // namespace tavrelin::test
