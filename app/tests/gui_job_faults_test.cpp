#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "app/tests/gui_design_fixture.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/job_gcode_assembler.h"
#include "design/layers/engrave_finished_layer.h"
#include "device/tq_helper.h"
#include "device/ui/connect_failed_dialog.h"
#include "foundation/units/unit_num_ex.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

// A running job whose layer the user has left: the design page's preview button must take the
// user back into it, and stopping it must end on the summary of the job that ran.
class GuiJoinedJob : public GuiDesignFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        platformLocale = QLocale(QString::fromLatin1(GetParam()));
        GuiDesignFixture::SetUp();
    }
    QString shot(const char* step) const {
        return QStringLiteral("joined_%1_%2")
            .arg(QString::fromLatin1(step), QString::fromLatin1(GetParam()).left(2));
    }
};

TEST_P(GuiJoinedJob, EscapeThenPreviewJoinsTheJobAndStopSummarisesIt) {
    startApp();
    KXCreationPage* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        page = openSelectedPictureOnSlowLink(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png")));
    ASSERT_TRUE(page);
    const auto bounds = elements().canvasElementControlManager().selectBounds();
    ASSERT_TRUE(bounds);
    const int widthMm = JobGcodeMath::intPart(bounds->width() / UnitNumEx::toDpFromMm(1));
    const int heightMm = JobGcodeMath::intPart(bounds->height() / UnitNumEx::toDpFromMm(1));
    ASSERT_GT(widthMm, 0);

    EngraveingLayer* layer = openParameters(page);
    ASSERT_TRUE(layer);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForRun(layer));

    // A click on the panel's title, then Escape, leaves the layer; the engraver goes on with the job.
    QLabel* title = nullptr;
    for (QLabel* label : layer->findChildren<QLabel*>())
        if (label->text() == TQModule::statusEngraving() && label->isVisible()) title = label;
    ASSERT_TRUE(title);
    clickWhereShown(title);
    QTest::keyClick(app->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));
    EXPECT_EQ(sim->state(), "Run");
    // While it runs, a tap beside the element clears the selection the job was written from.
    const QRectF element = *elements().elements().front()->elementsBounds();
    tapScene(page, element.bottomRight() + QPointF(element.width(), element.height()));
    ASSERT_TRUE(waitUntil([&] { return !elements().isSelectedElement(); }));

    clickWhereShown(page->previewButton());
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveingLayer>() != nullptr; }));
    topDialog()->finishTransition();
    layer = topDialogPage<EngraveingLayer>();
    ASSERT_TRUE(waitUntil([this] { return phase() == EngraveType::engraving; }));
    EXPECT_FALSE(page->designLayout()->previewLayer()->isVisible());
    settle();

    QWidget* stop = layer->findChild<QWidget*>(TQModule::stop());
    ASSERT_TRUE(stop);
    clickWhereShown(stop);
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; })) << int(phase());
    topDialog()->finishTransition();
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
    settle();
    keep(app.get(), shot("finished"));

    auto* finished = topDialogPage<EngraveFinishedLayer>();
    EXPECT_EQ(finished->selectionWidth(), widthMm);
    QStringList summaries;
    for (const QLabel* label : finished->findChildren<QLabel*>(QStringLiteral("summary")))
        summaries << label->text();
    EXPECT_TRUE(summaries.contains(QStringLiteral("%1*%2MM").arg(widthMm).arg(heightMm)))
        << summaries.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(finished->findChildren<QWidget*>(QStringLiteral("layerRow")).isEmpty());
    auto* again = finished->findChild<QPushButton*>(QStringLiteral("engravePrimary"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text().toStdString(), TQModule::laserAgain().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Languages, GuiJoinedJob, ::testing::Values("zh_CN", "en_US"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 2);
                         });

// Each way a connection fails on the user's side of the cable ends in the dialog that says why,
// over the connect screen, however the screen's list changed while the attempt ran.
enum class PortKind { silent, lateGreeting, plainFile, vanished };

struct FailedConnection {
    const char* name;
    PortKind kind;
    const char* locale;
};

void PrintTo(const FailedConnection& c, std::ostream* os) {
    *os << c.name;
}

class GuiFailedConnection : public GuiDesignFixture, public ::testing::WithParamInterface<FailedConnection> {
protected:
    void SetUp() override {
        platformLocale = QLocale(QString::fromLatin1(GetParam().locale));
        GuiDesignFixture::SetUp();
    }

    // The port the connect screen will list.
    void makePort(PortKind kind) {
        sim::SimOptions options;
        switch (kind) {
            case PortKind::silent:
                options.answerGreeting = false;
                return startSim(options);
            case PortKind::lateGreeting:
                // Later than the link waits for it (ten checks a second apart).
                options.greetingDelayMs = 30000;
                return startSim(options);
            case PortKind::plainFile: {
                const QString path = dir_.filePath(QStringLiteral("not-a-port"));
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.close();
                ASSERT_TRUE(EngraverPort::use(path));
                return;
            }
            case PortKind::vanished: {
                // Listed under a name of the test's own: once pulled, the name cannot come back as
                // another process's pseudo-terminal, as a freed /dev/pts number can in a parallel run.
                startSim(options);
                const QString link = dir_.filePath(QStringLiteral("engraver-port"));
                ASSERT_TRUE(QFile::link(QString::fromStdString(sim->portPath()), link));
                ASSERT_TRUE(EngraverPort::use(link));
                return;
            }
        }
    }

    // The dialog is a window of its own; the picture shows it where it stands over the program.
    void keepWithDialog(QWidget* dialog, const QString& name) {
        const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QImage shot = app->grab().toImage();
        QPainter painter(&shot);
        painter.drawPixmap(dialog->geometry().topLeft() - app->geometry().topLeft(), dialog->grab());
        painter.end();
        QDir().mkpath(dir);
        shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QTemporaryDir dir_;
};

TEST_P(GuiFailedConnection, TheDialogSaysWhyOverTheConnectScreen) {
    startApp();
    makePort(GetParam().kind);
    ConnectDevice* connect = openConnect();
    ASSERT_TRUE(connect);
    ASSERT_TRUE(waitForTile(connect));
    settle();
    // The cable goes while the screen still lists the port: the press that follows finds no
    // engraver, and the list is rebuilt while the attempt runs. Pulled before the press, not after
    // it, so a busy machine cannot let the greeting through first.
    if (GetParam().kind == PortKind::vanished) {
        QFile::remove(dir_.filePath(QStringLiteral("engraver-port")));
        sim->unplug();
    }
    ASSERT_NO_FATAL_FAILURE(pressListedDevice(connect));

    ConnectFailedDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = app->findChild<ConnectFailedDialog*>();
        return dialog && dialog->isVisible();
    }));
    EXPECT_FALSE(deviceModel()->isConnected());
    // The connect screen is still the dialog under it.
    EXPECT_EQ(dialogs()->openDialogCount(), 1);
    EXPECT_TRUE(connect->isVisible());
    keepWithDialog(dialog, QStringLiteral("connect_fail_%1_%2")
                               .arg(QString::fromLatin1(GetParam().name),
                                    QString::fromLatin1(GetParam().locale).left(2)));

    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirm"));
    ASSERT_TRUE(confirm);
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    // One attempt, one dialog.
    settle();
    for (auto* shown : app->findChildren<ConnectFailedDialog*>()) EXPECT_FALSE(shown->isVisible());
}

const FailedConnection kFailures[] = {
    {"silent", PortKind::silent, "en_US"},
    {"late_greeting", PortKind::lateGreeting, "zh_CN"},
    {"plain_file", PortKind::plainFile, "zh_CN"},
    {"vanished", PortKind::vanished, "en_US"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, GuiFailedConnection, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailedConnection>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kx::test
