// The window on the screen it opens on. CTest runs these on small screens at
// several scale factors (tests/ui/CMakeLists.txt); in the main run they see
// the large test screen.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScreen>

#include "tests/ui/ui_harness.h"

namespace tavrelin::test {
namespace {

TEST(ScreenFit, TheWindowOpensInsideTheScreenWithEverythingShown) {
    WindowHarness h;
    QApplication::processEvents();
    MainWindow& window = *h.window;
    ASSERT_NE(window.screen(), nullptr);
    const QRect available = window.screen()->availableGeometry();
    SCOPED_TRACE(QStringLiteral("screen %1x%2 at scale %3")
                     .arg(available.width())
                     .arg(available.height())
                     .arg(window.devicePixelRatioF())
                     .toStdString());

    // The frame a window manager adds still fits, title bar first.
    const QSize withFrame = window.size() + MainWindow::FrameAllowance;
    EXPECT_LE(withFrame.width(), available.width());
    EXPECT_LE(withFrame.height(), available.height());
    EXPECT_LE(window.minimumWidth() + MainWindow::FrameAllowance.width(), available.width());
    EXPECT_LE(window.minimumHeight() + MainWindow::FrameAllowance.height(), available.height());
    EXPECT_TRUE(available.contains(window.frameGeometry())) << "window at " << window.x() << "," << window.y();
    EXPECT_GE(window.y(), available.top());

    // Nothing is cut: every control lies inside the window, and the table
    // has room for a row at least.
    const QRect inside = window.rect();
    for (const char* name : {"headerRow", "buttonRow", "footerColumn"}) {
        auto* part = window.findChild<QWidget*>(name);
        ASSERT_NE(part, nullptr) << name;
        EXPECT_TRUE(inside.contains(part->geometry())) << name;
    }
    const QList<QWidget*> controls =
        window.findChild<QWidget*>("buttonRow")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls) {
        EXPECT_TRUE(inside.contains(QRect(control->mapTo(&window, QPoint(0, 0)), control->size())))
            << control->objectName().toStdString();
        for (QWidget* other : controls)
            EXPECT_TRUE(control == other || !control->geometry().intersects(other->geometry()));
    }
    EXPECT_GE(part<QTableView>(window, "jobTable")->height(), MainWindow::RowHeight);

    // Rows are measured in device-independent pixels: they grow with the scale.
    EXPECT_EQ(part<QTableView>(window, "jobTable")->verticalHeader()->defaultSectionSize(), MainWindow::RowHeight);
    EXPECT_EQ(window.findChild<QLabel*>("iconView")->width(), 62);
}

}  // namespace
}  // namespace tavrelin::test
