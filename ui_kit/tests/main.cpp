#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Lato for Latin text, Noto CJK for the Chinese texts, as on the users' machines.
    QFont font;
    font.setFamilies({QStringLiteral("Lato"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(14);
    QApplication::setFont(font);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
