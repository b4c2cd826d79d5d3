#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "app/tests/design_flow_support.h"
#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"
#include "project/bean/element_kind.h"
#include "project/io/kx_canvas_project.h"
#include "test_support/wait_until.h"

namespace kx::test {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The whole program in a process of its own (app_exit_child): a reading on the worker (the album's
// drawing, or the stored project the design page offers to restore) is still under way when the
// window closes, and its answer is queued when the application object goes. The process must end,
// and end well; a process left without a window never would. The stored project is held while it
// is read: the exit save leaves it as it was.
TEST(ProgramEnd, ClosingTheWindowDuringALongReadEndsTheProcess) {
    struct Case {
        const char* name;
        bool restore;
    };
    for (const Case& c : {Case{"a large import", false}, Case{"the restore read", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString drawing = folder.filePath(QStringLiteral("many_paths.svg"));
        {
            QFile out(drawing);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(drawingOfSquares(5000));
        }
        const QString files = folder.filePath(QStringLiteral("files"));
        const QString stored = files + QStringLiteral("/.project/.tqproject");
        if (c.restore) {
            ASSERT_TRUE(QDir().mkpath(files + QStringLiteral("/.project")));
            ElementBean square;
            square.mtype = ElementKind::rectangle;
            square.width = square.height = 10;
            ProjectBean project = KXCanvasProject::createProjectBean();
            project.data = BeanJson::listToJsonText(QList<ElementBean>(50, square));
            QFile out(stored);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(BeanJson::toJsonBytes(project.toJson()));
        }
        const QByteArray before = readAll(stored);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QStringLiteral(KX_EXIT_CHILD),
                    {files, c.restore ? QStringLiteral("--restore") : drawing});
        ASSERT_TRUE(child.waitForStarted(kWaitLimitMs)) << child.errorString().toStdString();
        // Only a hang runs into this bound; it is no measure of speed.
        const bool ended = child.waitForFinished(kWaitLimitMs);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray steps = child.readAllStandardOutput();
        EXPECT_TRUE(ended) << "the process stayed after its window closed; its steps:\n"
                           << steps.toStdString();
        EXPECT_EQ(steps, QByteArray("held\nclosed\nquit\n"));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        if (c.restore) {
            EXPECT_EQ(readAll(stored), before);
        }
    }
}

}  // namespace
}  // namespace kx::test
