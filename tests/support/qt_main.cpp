// GoogleTest main for tests that drive real widgets, without a display.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Loopback servers are reached directly, whatever proxy the machine sets.
    qputenv("no_proxy", "127.0.0.1,localhost");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
