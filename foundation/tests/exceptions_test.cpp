/*
 * Checks how the exceptions carry their text: caught by reference to the base, one still reports
 * its derived type, and what() gives type name and message as UTF-8.
 */
#include <gtest/gtest.h>

#include "foundation/error/no_support.h"
#include "foundation/error/r_exception.h"
#include "foundation/error/r_invalid_exception.h"

using namespace kx;

TEST(Exceptions, InvalidStateIsCaughtAsTheLibraryBase) {
    try {
        throw RInvalidException();
    } catch (const RException& e) {
        EXPECT_FALSE(e.hasMessage());
        EXPECT_EQ(e.toString(), "RInvalidException");
        EXPECT_STREQ(e.what(), "RInvalidException");
        return;
    }
    FAIL() << "not caught as RException";
}

TEST(Exceptions, MessagesSurviveAsGiven) {
    const RException base(QStringLiteral("bad state"));
    EXPECT_EQ(base.message(), "bad state");
    EXPECT_EQ(base.toString(), "RException: bad state");

    const NoSupport e(QStringLiteral("不支持的命令类型"));
    EXPECT_EQ(e.message(), QStringLiteral("不支持的命令类型"));
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("NoSupport: 不支持的命令类型"));
    // Calling what() through std::exception shows that a handler knowing only the standard base
    // still gets the derived type's text.
    const std::exception& asStd = e;
    EXPECT_NE(std::string(asStd.what()).find("NoSupport"), std::string::npos);
}
