#include <QFile>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QWindow>

#include "app/tests/gui_design_fixture.h"
#include "design/engrave/engrave_session.h"
#include "design/layers/engrave_finished_layer.h"
#include "design/workspace/canvas_shadow_hint.h"
#include "device/tq_helper.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::test {
namespace {

// Every paint of the window's widgets, each with the part it repainted in window coordinates.
// Two repaints are Qt's and never the page's doing: a focused text field blinks its cursor, and
// a widget under a graphics effect (the shadowed cards) is repainted whole when any part of the
// effect's source is; each paint keeps the area that covers it.
class PaintRecorder : public QObject {
public:
    struct Paint {
        QString widget;
        QRegion region;
        QRegion effectSource;
        QRegion focusedField;
    };

    explicit PaintRecorder(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    std::vector<Paint> paints;

    // The paints that reached outside the region, named for the failure message. A paint under an
    // effect is inside when the effect's source touches the region.
    QStringList outside(const QRegion& allowed) const {
        QStringList names;
        for (const Paint& paint : paints) {
            QRegion beyond = paint.region - allowed - paint.focusedField;
            if (!beyond.isEmpty() && !paint.effectSource.isEmpty() && paint.effectSource.intersects(allowed))
                beyond -= paint.effectSource;
            if (!beyond.isEmpty()) names << paint.widget;
        }
        return names;
    }
    QStringList names() const { return outside(QRegion()); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (widget != window_ && !window_->isAncestorOf(widget))) return false;
        Paint paint;
        paint.widget =
            QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('/') + widget->objectName();
        paint.region = static_cast<QPaintEvent*>(event)->region();
        paint.region.translate(widget->mapTo(window_, QPoint(0, 0)));
        for (QWidget* w = widget; w && w != window_; w = w->parentWidget()) {
            if (w->graphicsEffect())
                paint.effectSource = QRegion(QRect(w->mapTo(window_, QPoint(0, 0)), w->size()));
        }
        if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            paint.focusedField = QRegion(QRect(field->mapTo(window_, QPoint(0, 0)), field->size()));
        paints.push_back(paint);
        return false;
    }

private:
    QWidget* window_;
};

// The engraver behind a port name of the test's own, so that "the same port" after an unplug is
// the same name for the program, as a USB socket is, and never another process's pseudo-terminal.
class GuiLinkLoss : public GuiDesignFixture {
protected:
    void SetUp() override {
        GuiDesignFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
        link_ = dir_.filePath(QStringLiteral("engraver-port"));
    }

    void plugIn(sim::SimOptions options) {
        sim = std::make_unique<sim::EngraverSimulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        QFile::remove(link_);
        ASSERT_TRUE(QFile::link(QString::fromStdString(sim->portPath()), link_));
        ASSERT_TRUE(EngraverPort::use(link_));
    }

    void pullCable() {
        QFile::remove(link_);
        sim->unplug();
    }

    // A fresh engraver on the port, connected through the connect screen.
    void connectOnPort(sim::SimOptions options = {}) {
        ASSERT_NO_FATAL_FAILURE(plugIn(std::move(options)));
        ConnectDevice* connect = openConnect();
        ASSERT_TRUE(connect);
        ASSERT_NO_FATAL_FAILURE(pressListedDevice(connect));
        ASSERT_TRUE(waitUntil([&] { return deviceModel()->isConnected(); }));
        closeConnect(connect);
        settle();
    }

    // The event loop runs for a while with the window left alone; what painted meanwhile. The work
    // of the last change (a panel sliding in, a save, a late layout) may still be painting under a
    // loaded machine: first the page must have had one quiet half second, then it must stay quiet.
    // A repaint without a change never lets it be quiet.
    QStringList paintsWhileLeftAlone(int ms = 1000) {
        for (int round = 0; round < 20; ++round) {
            PaintRecorder recorder(app.get());
            QTest::qWait(500);
            if (recorder.paints.empty()) break;
        }
        PaintRecorder recorder(app.get());
        QTest::qWait(ms);
        return recorder.names();
    }

    static CanvasShadowHint* hint(KXCreationPage* page) { return page->shadowHint(); }

    QTemporaryDir dir_;
    QString link_;
};

struct LossCase {
    const char* name;
    const char* locale;
    // Held with the pause button before the cable goes.
    bool hold;
};

class GuiUnplugDuringJob : public GuiLinkLoss, public ::testing::WithParamInterface<LossCase> {};

// The cable goes during a job, the user leaves the error, plugs a fresh engraver into the same
// port and engraves again: the preview traces (no job is joined) and the new job streams at once.
TEST_P(GuiUnplugDuringJob, AReconnectStartsAfreshAndTheNextJobStreams) {
    platformLocale = QLocale(QString::fromLatin1(GetParam().locale));
    startApp();
    ASSERT_NO_FATAL_FAILURE(connectOnPort(slowWire()));
    KXCreationPage* page = openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
    ASSERT_TRUE(page);
    EngraveingLayer* layer = openParameters(page);
    ASSERT_TRUE(layer);
    // The page shows the job running: its glow is red.
    ASSERT_NO_FATAL_FAILURE(startAndWaitForRun(layer));
    if (GetParam().hold) {
        ASSERT_NO_FATAL_FAILURE(holdJob(layer));
    }

    pullCable();
    ASSERT_TRUE(waitUntil([this] { return phase() == EngraveType::transferError; })) << int(phase());
    ASSERT_TRUE(waitUntil([&] { return shownChild(layer, TQModule::stop()) != nullptr; }));
    settle();
    // The error says where to look; a retransmit to an engraver that is gone is not offered.
    auto* warning = qobject_cast<QLabel*>(shownChild(layer, QStringLiteral("engraveWarning")));
    EXPECT_TRUE(warning && warning->text() == TQModule::disconnectDesktopWarn())
        << (warning ? warning->text().toStdString() : "no warning line");
    EXPECT_EQ(shownChild(layer, TQModule::retransmit()), nullptr);
    EXPECT_TRUE(shownChild(layer, TQModule::stop()));
    keep(app.get(),
         QStringLiteral("link_lost_%1_%2")
             .arg(QString::fromLatin1(GetParam().name), QString::fromLatin1(GetParam().locale).left(2)));
    // Nothing runs: no hold of ours is left, the red glow is gone and the page rests.
    EXPECT_FALSE(deviceModel()->isPaused);
    EXPECT_EQ(TqHelper::deviceState, DeviceState::DEVICE_STATE_IDLE);
    EXPECT_FALSE(hint(page)->isAnimating());
    const QStringList painted = paintsWhileLeftAlone();
    EXPECT_TRUE(painted.isEmpty()) << painted.join(QStringLiteral(", ")).toStdString();

    ASSERT_TRUE(shownChild(layer, QStringLiteral("engraveBack")));
    clickWhereShown(shownChild(layer, QStringLiteral("engraveBack")));
    ASSERT_TRUE(waitUntil([&] { return !dialogs()->hasOpenDialog() && !dialogs()->isVisible(); }));

    ASSERT_NO_FATAL_FAILURE(connectOnPort());
    // The preview button traces the frame rather than joining the job that was cut.
    clickWhereShown(page->previewButton());
    PreviewLayer* preview = page->designLayout()->previewLayer();
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible() || topDialogPage<EngraveingLayer>(); }));
    EXPECT_EQ(topDialogPage<EngraveingLayer>(), nullptr) << "joined a job that is not running";
    ASSERT_TRUE(preview->isVisible());
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Preview"; })) << sim->state();
    settle();

    ASSERT_TRUE(preview->nextButton()->isEnabled());
    clickWhereShown(preview->nextButton());
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveingLayer>() != nullptr; }));
    topDialog()->finishTransition();
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
    settle();
    pressStart(topDialogPage<EngraveingLayer>());
    // The new job streams without a continue ('~') and ends on the finished layer.
    ASSERT_TRUE(waitUntil([&] { return topDialogPage<EngraveFinishedLayer>() != nullptr; }))
        << int(phase()) << " lines acknowledged " << sim->jobLinesAcknowledged();
    EXPECT_GT(sim->jobLinesAcknowledged(), 0u);
    EXPECT_EQ(sim->traffic().find('~'), std::string::npos);
    const auto lines = linesAfterLastReset(sim->traffic());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "M6");
}

INSTANTIATE_TEST_SUITE_P(Roads, GuiUnplugDuringJob,
                         ::testing::Values(LossCase{"whileSending", "zh_CN", false},
                                           LossCase{"whileHeld", "en_US", true}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

TEST_F(GuiLinkLoss, ClosingTheWindowDuringThePreviewStopsTheTrace) {
    startApp();
    ASSERT_NO_FATAL_FAILURE(connectOnPort());
    KXCreationPage* page = openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(openPreview(page));
    // Traced and reported: the panel's opening has run its course.
    ASSERT_TRUE(waitUntil([] { return TqHelper::deviceState == DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW; }));
    settle();
    const size_t before = sim->lines().size();

    app->windowHandle()->close();
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
    ASSERT_TRUE(waitUntil([&] {
        const auto lines = sim->lines();
        return std::find(lines.begin() + qsizetype(before), lines.end(), "M10002") != lines.end();
    }));
    EXPECT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
}

// The design page paints only what changes: nothing at all while it rests with a selection, only
// the border band while the blue glow shows, nothing again once the preview is left.
TEST_F(GuiLinkLoss, TheGlowPaintsOnlyItsBandAndRestsWithTheEngraver) {
    startApp();
    ASSERT_NO_FATAL_FAILURE(connectOnPort());
    KXCreationPage* page = openSelectedPicture(QStringLiteral(KX_TEST_DATA_DIR "/flow_badge.png"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !hint(page)->isAnimating(); }));
    // The property row has slid in for the selection.
    CanvasDesignPropertyLayoutWidget* rows = page->designLayout()->propertyLayout();
    ASSERT_TRUE(waitUntil([&] { return rows->height() == CanvasDesignPropertyLayoutWidget::panelHeight; }));
    settle();
    QStringList painted = paintsWhileLeftAlone();
    EXPECT_TRUE(painted.isEmpty()) << "idle with a selection: "
                                   << painted.join(QStringLiteral(", ")).toStdString();

    PreviewLayer* preview = openPreview(page);
    ASSERT_TRUE(preview);
    // The engraver's own status report turns the glow blue.
    ASSERT_TRUE(waitUntil([] { return TqHelper::deviceState == DeviceState::DEVICE_STATE_ENGRAVE_PREVIEW; }));
    ASSERT_TRUE(waitUntil([&] { return hint(page)->isAnimating(); }));
    settle();
    {
        CanvasShadowHint* glow = hint(page);
        const QRect area(glow->mapTo(app.get(), QPoint(0, 0)), glow->size());
        const int depth = int(std::ceil(CanvasShadowHint::maxGlowDepth));
        const QRegion band = QRegion(area) - QRegion(area.adjusted(depth, depth, -depth, -depth));
        // As at rest: the preview's opening, or a window system's expose, may still repaint the
        // window whole; then only the band may change.
        for (int round = 0; round < 20; ++round) {
            PaintRecorder settling(app.get());
            QTest::qWait(500);
            if (settling.outside(band).isEmpty()) break;
        }
        PaintRecorder recorder(app.get());
        QTest::qWait(500);
        EXPECT_FALSE(recorder.paints.empty()) << "the glow does not pulse";
        const QStringList outside = recorder.outside(band);
        EXPECT_TRUE(outside.isEmpty())
            << "painted beyond the glow's band: " << outside.join(QStringLiteral(", ")).toStdString();
    }
    keep(app.get(), QStringLiteral("glow_preview"));

    clickWhereShown(preview->exitButton());
    ASSERT_TRUE(waitUntil([&] { return !preview->isVisible(); }));
    // The panel took the keys with the click; leaving it hands them to the canvas, not to the
    // number field next in the window, whose cursor would blink and which would swallow Ctrl+Z.
    EXPECT_EQ(app->focusWidget(), page->canvasWidget())
        << (app->focusWidget() ? app->focusWidget()->metaObject()->className() : "nothing");
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "Idle"; })) << sim->state();
    // Its answer to the query after the stop ends the glow, and with it the animation.
    ASSERT_TRUE(waitUntil([] { return TqHelper::deviceState == DeviceState::DEVICE_STATE_IDLE; }));
    ASSERT_TRUE(waitUntil([&] { return !hint(page)->isAnimating(); }));
    settle();
    painted = paintsWhileLeftAlone();
    keep(app.get(), QStringLiteral("glow_after_preview"));
    EXPECT_TRUE(painted.isEmpty()) << "after the preview: "
                                   << painted.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace kx::test
