#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "test_support/wait_until.h"

namespace kx::test {
namespace {

// A drawing of many small closed paths, read on the worker.
QByteArray drawingOfPaths(int paths) {
    QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80mm\" height=\"80mm\" viewBox=\"0 0 1000 "
        "1000\">\n";
    for (int i = 0; i < paths; ++i) {
        const int x = (i % 200) * 5;
        const int y = (i / 200) * 5 % 1000;
        svg += QStringLiteral("<path d=\"M%1 %2 L%3 %2 L%3 %4 Z\" fill=\"none\" stroke=\"black\"/>\n")
                   .arg(x)
                   .arg(y)
                   .arg(x + 3)
                   .arg(y + 3)
                   .toLatin1();
    }
    return svg + "</svg>\n";
}

// The whole program in a process of its own (app_exit_child): the album's drawing is still being
// read when the window closes, and its answer is queued when the application object goes. The
// process must end, and end well; a process left without a window never would.
TEST(ProgramEnd, ClosingTheWindowDuringALargeImportEndsTheProcess) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString drawing = folder.filePath(QStringLiteral("many_paths.svg"));
    {
        QFile out(drawing);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(drawingOfPaths(5000));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QStringLiteral(KX_EXIT_CHILD), {folder.filePath(QStringLiteral("files")), drawing});
    ASSERT_TRUE(child.waitForStarted(kWaitLimitMs)) << child.errorString().toStdString();
    // Only a hang runs into this bound; it is no measure of speed.
    const bool ended = child.waitForFinished(kWaitLimitMs);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray steps = child.readAllStandardOutput();
    EXPECT_TRUE(ended) << "the process stayed after its window closed; its steps:\n" << steps.toStdString();
    EXPECT_EQ(steps, QByteArray("held\nclosed\nquit\n"));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

}  // namespace
}  // namespace kx::test
