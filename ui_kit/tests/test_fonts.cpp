#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

namespace {

// Lato for Latin text and Noto CJK for the Chinese texts, as on the users' machines, so layouts
// and screenshots look as they will there.
class KitFonts : public ::testing::Environment {
public:
    void SetUp() override {
        QFont font;
        font.setFamilies({QStringLiteral("Lato"), QStringLiteral("Noto Sans CJK SC")});
        font.setPixelSize(14);
        QApplication::setFont(font);
    }
};

const auto* const kKitFonts = ::testing::AddGlobalTestEnvironment(new KitFonts);

}  // namespace
