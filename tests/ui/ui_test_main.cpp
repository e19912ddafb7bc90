#include <gtest/gtest.h>

#include <QApplication>

// The widgets need a QApplication; listing the tests (which CTest does while
// building, without a display) must not.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
