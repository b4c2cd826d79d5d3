/*
 * Exercises the image library's binding from start to finish: calls go out through the handle,
 * replies come back on a port, and each reply finishes a future with a value or an exception. The
 * fixture opens one binding per test, and it must be released before another can be opened. Tests
 * wait for a future to finish, then read its result or its failure text. Some tests post replies
 * by hand or swap the symbol lookup, to reach failures that normal calls don't produce.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

#include "project/native/tq_native_image_handle_impl.h"
#include "test_support/wait_until.h"

namespace kx {
namespace {

// True means finished, not succeeded: a future that ended in an exception settles too, so the
// failure tests settle first and read the error afterwards.
template <typename T>
bool settle(const QFuture<T>& future) {
    return waitForFuture(future);
}

// Waiting on or reading a failed future rethrows its stored exception, whose message is returned.
// Reading does not consume the result, so one future can be asked twice. Other exception types
// pass through to the test.
template <typename T>
std::string failureText(QFuture<T> future) {
    try {
        future.waitForFinished();
        future.result();
    } catch (const TqNativeImageHandleException& e) {
        return e.message().toStdString();
    }
    return "(no failure)";
}

QByteArray rgba(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int b : bytes) out.append(static_cast<char>(b));
    return out;
}

// Opaque pixels of one grey, four bytes each: 3 x 2 gives 24 bytes.
QByteArray uniform(int width, int height, int grey) {
    QByteArray out;
    for (int i = 0; i < width * height; ++i) out.append(rgba({grey, grey, grey, 255}));
    return out;
}

// Counts the records that the binding has the library allocate.
std::atomic<int> g_recordsMade{0};
// Must be set before countingNewList is first called, as that forwards through it.
decltype(&::new_uint_8_list_0) g_realNewList = nullptr;
wire_uint_8_list* countingNewList(int32_t len) {
    ++g_recordsMade;
    return g_realNewList(len);
}

class TqNativeImageHandleTest : public testing::Test {
protected:
    void SetUp() override { handle_ = TqNativeImageHandleImpl::open(); }

    std::unique_ptr<TqNativeImageHandleImpl> handle_;
};

TEST_F(TqNativeImageHandleTest, OpensTheLibraryBesideTheExecutable) {
    EXPECT_EQ(TqNativeImageHandleImpl::libraryPath(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/libtq_image_handle.so"));
}

TEST_F(TqNativeImageHandleTest, SmokeCallsCompleteOnTheUiThread) {
    QThread* completedOn = nullptr;
    QFuture<qint64> sum = handle_->addInt();
    // A Sync continuation runs on the thread that finishes the future, so completedOn records
    // where the reply was delivered.
    auto observed = sum.then(QtFuture::Launch::Sync, [&](qint64 v) {
        completedOn = QThread::currentThread();
        return v;
    });
    QFuture<QString> hello = handle_->helloWorld();
    ASSERT_TRUE(settle(observed));
    ASSERT_TRUE(settle(hello));
    EXPECT_EQ(sum.result(), 30);
    EXPECT_EQ(completedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(hello.result().startsWith(QStringLiteral("你好"))) << hello.result().toStdString();
}

TEST_F(TqNativeImageHandleTest, ConcurrentCallsCompleteWithTheirOwnPixels) {
    // Both calls start before either is waited for, so replies swapped between them would show up
    // as the wrong grey.
    QFuture<QByteArray> white = handle_->bitmapDither(uniform(3, 2, 255), 3, 2, 0.0, 0.0, false);
    QFuture<QByteArray> black = handle_->bitmapDither(uniform(3, 2, 0), 3, 2, 0.0, 0.0, false);
    ASSERT_TRUE(settle(white));
    ASSERT_TRUE(settle(black));
    EXPECT_EQ(white.result(), uniform(3, 2, 255));
    EXPECT_EQ(black.result(), uniform(3, 2, 0));
}

TEST_F(TqNativeImageHandleTest, EveryOperationReachesItsExport) {
    const QByteArray square = uniform(3, 3, 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The space and the accented letter check that the path reaches the library intact.
    const QString file = dir.filePath(QStringLiteral("raster é.nc"));
    auto print = handle_->bitmapPrint(square, 3, 3, 128);
    auto relief = handle_->bitmapRelief(square, 3, 3, 1, 128.0, false);
    auto outline = handle_->bitmapOutline(rgba({0, 0, 0, 255}), 30, 1000 - 20, 1, 1, 0, false);
    auto trim = handle_->bitmapTrimEdge(square, 3, 3);
    auto gcode =
        handle_->imagePixel2GCode(rgba({0, 0, 0, 255}), 0, 0, 1, 1, 1000, 600, false, 10.0, 100.0, file);
    // These three share one future type, as the list needs; the other two carry different results
    // and are settled separately.
    for (const auto& f : {print, relief, trim}) ASSERT_TRUE(settle(f));
    ASSERT_TRUE(settle(outline));
    ASSERT_TRUE(settle(gcode));
    EXPECT_EQ(print.result().size(), square.size());
    EXPECT_EQ(relief.result(), uniform(3, 3, 128));
    // Coordinates come out in tenths: 30 gives 3.0, 1000 - 20 gives 98.0, and the one-pixel width
    // ends at 3.1.
    EXPECT_EQ(outline.result(), QStringLiteral("M3.0,98.0L3.1,98.0"));
    // The result opens with two big-endian 32-bit numbers, 3 and 3, the sides of a square with
    // nothing to trim.
    EXPECT_EQ(trim.result().left(8), rgba({0, 0, 0, 3, 0, 0, 0, 3}));
    EXPECT_EQ(gcode.result(), 32);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("G0X0Y0F600\nG0X0.00Y100.00S0\nG1Y99.90S1000\n"));
}

TEST_F(TqNativeImageHandleTest, LibraryFailureFailsTheFutureWithItsText) {
    // Two pixels are 8 bytes, while 2 x 2 x 4 asks for 16.
    auto tooShort = handle_->bitmapDither(uniform(2, 1, 0), 2, 2, 0.0, 0.0, false);
    ASSERT_TRUE(settle(tooShort));
    EXPECT_NE(failureText(tooShort).find("shorter than 2 x 2 x 4"), std::string::npos)
        << failureText(tooShort);

    // Actions other than success and failure are failures too.
    auto odd = handle_->platform().executeNormal<qint64>([](qint64 port) {
        TqReplyMessage message{};
        message.action = TQ_ACTION_ERROR;
        TqNativeImageHandlePorts::post(port, &message);
    });
    ASSERT_TRUE(settle(odd));
    EXPECT_EQ(failureText(odd), "tq_image_handle replied action 1");

    // A reply of the wrong kind is refused by the checked conversion.
    auto wrongKind = handle_->platform().executeNormal<QByteArray>([](qint64 port) {
        TqReplyMessage message{};
        // The action is success, so only the integer payload, where bytes are expected, can cause
        // the failure.
        message.action = TQ_ACTION_SUCCESS;
        message.payload_kind = TQ_PAYLOAD_INTEGER;
        TqNativeImageHandlePorts::post(port, &message);
    });
    ASSERT_TRUE(settle(wrongKind));
    EXPECT_EQ(failureText(wrongKind), "tq_image_handle replied an unexpected kind of value");
}

TEST_F(TqNativeImageHandleTest, RepliesThatCannotBeDeliveredAreRefused) {
    TqReplyMessage message{};
    message.payload_kind = TQ_PAYLOAD_INTEGER;
    EXPECT_FALSE(TqNativeImageHandlePorts::post(987654321, &message));
}

TEST_F(TqNativeImageHandleTest, OnlyOneBindingAtATime) {
    EXPECT_THROW(TqNativeImageHandleImpl::open(), TqNativeImageHandleException);
    // A separate step, because the assignment below would call open() before letting go of the old
    // binding.
    handle_.reset();
    EXPECT_NO_THROW(handle_ = TqNativeImageHandleImpl::open());
}

TEST_F(TqNativeImageHandleTest, MissingExportFailsOnlyItsMethodAndAllocatesNothing) {
    handle_.reset();
    // Declared before partial, whose lookup refers to it, so it is destroyed after it.
    QLibrary library(TqNativeImageHandleImpl::libraryPath());
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    g_realNewList = reinterpret_cast<decltype(&::new_uint_8_list_0)>(library.resolve("new_uint_8_list_0"));
    TqNativeImageHandleImpl partial([&](const char* name) -> QFunctionPointer {
        if (qstrcmp(name, "wire_bitmapTrimEdge") == 0) return nullptr;
        if (qstrcmp(name, "new_uint_8_list_0") == 0)
            return reinterpret_cast<QFunctionPointer>(&countingNewList);
        return library.resolve(name);
    });
    // Only differences from this count matter, whatever was allocated earlier.
    const int before = g_recordsMade;
    EXPECT_THROW(partial.bitmapTrimEdge(uniform(2, 2, 0), 2, 2), TqNativeImageHandleException);
    EXPECT_EQ(g_recordsMade, before);

    auto dither = partial.bitmapDither(uniform(1, 1, 255), 1, 1, 0.0, 0.0, false);
    ASSERT_TRUE(settle(dither));
    EXPECT_EQ(dither.result(), uniform(1, 1, 255));
    // One record for the pixels also proves that the counting function is in use, so the unchanged
    // count above means something.
    EXPECT_EQ(g_recordsMade, before + 1);
}

// Without the fixture no binding is open here, so the exception can't come from a second one.
TEST(TqNativeImageHandleBuild, MissingRegistrationExportFailsTheConstruction) {
    EXPECT_THROW(TqNativeImageHandleImpl([](const char*) -> QFunctionPointer { return nullptr; }),
                 TqNativeImageHandleException);
}

}  // namespace
}  // namespace kx
