/*
 * Streams engraving jobs to a simulated engraver and compares what the program announces with what
 * the engraver received. One test drives the phase machine directly, one presses the buttons of
 * the layers, and one watches the link alone while a job is stopped. The tests set the simulator's
 * speed before they connect, then wait for each state with waitUntil before taking the next step.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "design/controls/canvas_icon_widget.h"
#include "design/engrave/engrave_clock.h"
#include "design/engrave/engrave_device.h"
#include "design/engrave/engrave_phase_machine.h"
#include "design/engrave/engrave_session.h"
#include "design/engrave/job_gcode_assembler.h"
#include "design/engrave/tests/engrave_test_support.h"
#include "design/layers/engrave_finished_layer.h"
#include "design/layers/engraveing_layer.h"
#include "design/tests/engrave_layer_screens.h"
#include "design/tests/fake_design_host.h"
#include "device/tests/sim_fixture.h"
#include "device/tests/tq_status_fixture.h"
#include "foundation/time/time_ex.h"

namespace kx {
namespace {

// The engraving flow against the simulated engraver through the real link, the real job writer
// and the native converter, on the program's own timers.
class EngraveEndToEnd : public SimFixture {
protected:
    // The old file directory is remembered before it is replaced, so that TearDown can put it back
    // for the tests that follow.
    void SetUp() override {
        SimFixture::SetUp();
        ASSERT_TRUE(files.isValid());
        previous = fileDirectory();
        setFileDirectoryForTesting(files.path());
        initQvs();
    }
    // The store is closed while the temporary folder still exists: files removes the folder only
    // when the fixture is destroyed, after TearDown.
    void TearDown() override {
        QvsBox::instance().close();
        setFileDirectoryForTesting(previous);
        SimFixture::TearDown();
        test::TqStatusFixture::reset();
    }

    // Job lines as the engraver received them: the link's own queries left out.
    std::vector<std::string> jobLinesSeen() const {
        // Lines are matched by their whole text, so a job line that merely contains one of these
        // queries is kept. An empty line is kept too, and the comparison with the job file counts
        // on that.
        std::vector<std::string> out;
        for (const std::string& line : sim->lines()) {
            if (line == "##" || line == "#N" || line == "@" || line == "$A") continue;
            out.push_back(line);
        }
        return out;
    }

    QTemporaryDir files;
    QString previous;
};

TEST_F(EngraveEndToEnd, AVectorAndARasterElementAreEngravedWithAPauseInTheMiddle) {
    // The real wire's pace, so the job is still streaming when it is paused.
    sim::SimOptions options;
    options.bytesPerSecond = sim::EngraverSimulator::kWireRate;
    // A fatal assertion inside connectSim only leaves connectSim. The wrapper ends the test as
    // well, so it does not go on without a connection.
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    ASSERT_EQ(TqHelper::deviceName, QStringLiteral("LaserM16-KX0001"));

    CanvasDelegate delegate;
    QImage stripes(200, 100, QImage::Format_RGBA8888);
    // Stripes two pixels wide: x of 0 and 1 gives 0, black; x of 2 and 3 gives 1, white. The
    // constant change along a row gives the raster part plenty to write.
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixelColor(x, y, (x / 2) % 2 ? Qt::white : Qt::black);
    }
    auto picture = test::bitmap(5, 5, 20, 10, 3);
    picture->originalImage = stripes;
    picture->parseDataFromBean({.parseCacheData = true});
    const ElementList list{test::strokedSegment(10, 30, 40), picture};
    ASSERT_TRUE(test::picturesReady(list));
    test::selectOnCanvas(delegate, list);
    const ProjectBean project = ProjectBean::createNew(0);

    // The machine is built last from the session, clock, device and assembler, so it is destroyed
    // before them. The assembler's lambda holds project by reference, so project has to outlive it
    // as well.
    QtEngraveClock clock;
    DeviceModelEngraveDevice device(*model);
    JobGcodeAssembler assembler(
        delegate.canvasElementManager(), [&] { return project; }, &test::nativeLibrary());
    const QString path = files.filePath(QStringLiteral("job.nc"));
    EngraveSession session;
    session.openNewJob(nowTimestamp());
    EngravePhaseMachine machine(session, clock, device, assembler, path, 2);
    QList<EngraveType> phases;
    bool ended = false;
    // Connected before open(), so that no phase is missed. The list keeps each phase, and a wait
    // on it still succeeds when a phase has passed between two looks.
    QObject::connect(&machine, &EngravePhaseMachine::phaseChanged, [&](EngraveType type) { phases << type; });
    QObject::connect(&machine, &EngravePhaseMachine::jobEnded, [&] { ended = true; });

    machine.open();
    machine.start();
    ASSERT_TRUE(waitUntil([&] { return phases.contains(EngraveType::engraving); })) << phases.size();
    machine.pauseOrContinue();
    // The session turns to paused within the call, while the engraver's own state has to come
    // across the link and is therefore waited for.
    ASSERT_EQ(session.phase(), EngraveType::paused);
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "User hold"; })) << sim->state();
    // Works together with the check below that the file has more than 1000 lines: fewer than 1000
    // acknowledged means that part of the job was still to come.
    EXPECT_LT(sim->jobLinesAcknowledged(), 1000u) << "the job should still be streaming when paused";
    machine.pauseOrContinue();
    // The rest of the job goes out at wire pace, so this wait gets a longer limit than the others.
    ASSERT_TRUE(waitUntil([&] { return ended; }, 60000)) << int(session.phase());

    // The list starts at generating because open() announces no phase here. Engraving stands
    // twice, since continuing announces it again, and exited follows finished without a call from
    // the test.
    EXPECT_EQ(phases, (QList<EngraveType>{EngraveType::generating, EngraveType::sending,
                                          EngraveType::engraving, EngraveType::paused, EngraveType::engraving,
                                          EngraveType::finished, EngraveType::exited}));
    // The link sends the text after the last line feed as a line too, so the file's lines end
    // with an empty one.
    const QStringList fileLines = QString::fromUtf8(test::readFile(path)).split('\n');
    ASSERT_GT(fileLines.size(), 1000);
    // The vector segment is written ahead of the picture and runs from X10 to X30. S is ten times
    // the power and F sixty times the speed, so S1000F24000 is power 100 at speed 400.
    EXPECT_EQ(fileLines.mid(0, 6),
              QStringList({"G90", "G21", "M03", "S0", "G0X10Y60", "G1X30Y60S1000F24000"}));
    EXPECT_EQ(fileLines.mid(fileLines.size() - 3), QStringList({"M2", "M6", ""}));
    // Every line reached the engraver in order, and every one was acknowledged.
    const auto seen = jobLinesSeen();
    std::vector<std::string> expected;
    for (const QString& line : fileLines) expected.push_back(line.toStdString());
    EXPECT_EQ(seen, expected);
    // The empty last line is acknowledged like the others, so the count matches the whole list.
    EXPECT_EQ(sim->jobLinesAcknowledged(), expected.size());
}

TEST_F(EngraveEndToEnd, FromTheParameterViewToTheFinishedLayerThroughTheButtons) {
    sim::SimOptions options;
    options.bytesPerSecond = sim::EngraverSimulator::kWireRate;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    auto window = test::designWindow();
    KXProduct product;
    product.setDeviceModel(model.get());
    product.nativeApi = &test::nativeLibrary();
    product.canvasProject().projectBean = ProjectBean::createNew(0);
    auto picture = test::bitmap(0, 0, 30, 20, 5);
    const ElementList list{test::strokedSegment(10, 30, 40), picture};
    ASSERT_TRUE(test::picturesReady(list));
    test::selectOnCanvas(product.canvasDelegate(), list);

    test::FakeDesignHost host;
    host.engraveSession().openNewJob(nowTimestamp());
    showEngraveingLayer(window.get(), product, host, host);
    auto* layer = test::topPage<EngraveingLayer>(window.get());
    ASSERT_TRUE(layer);
    QList<EngraveType> phases;
    // The layer is already open here, but nothing is lost: the first phase expected, generating,
    // comes only after the start button is clicked.
    QObject::connect(&layer->machine(), &EngravePhaseMachine::phaseChanged,
                     [&](EngraveType type) { phases << type; });
    layer->refreshNow();
    auto* start = layer->body()->findChild<QPushButton*>(QStringLiteral("engravePrimary"));
    ASSERT_TRUE(start);
    start->click();
    ASSERT_TRUE(waitUntil([&] { return phases.contains(EngraveType::engraving); }));
    // The body is brought up to the phase just reached before its icon is looked up. The same is
    // done before the continue icon.
    layer->refreshNow();
    auto* pause = layer->body()->findChild<CanvasIconWidget*>(TQModule::pause());
    ASSERT_TRUE(pause);
    pause->tap();
    // The engraver has to be holding before continue is tapped, otherwise the test would not show
    // that a held job resumes.
    ASSERT_TRUE(waitUntil([&] { return sim->state() == "User hold"; }));
    layer->refreshNow();
    auto* resume = layer->body()->findChild<CanvasIconWidget*>(TQModule::continueAction());
    ASSERT_TRUE(resume);
    resume->tap();
    // From here on the phase is read from the host's session and not through layer, which the
    // finished layer has replaced.
    ASSERT_TRUE(
        waitUntil([&] { return test::topPage<EngraveFinishedLayer>(window.get()) != nullptr; }, 60000))
        << int(host.engraveSession().phase());
    EXPECT_EQ(phases, (QList<EngraveType>{EngraveType::generating, EngraveType::sending,
                                          EngraveType::engraving, EngraveType::paused, EngraveType::engraving,
                                          EngraveType::finished, EngraveType::exited}));
    // One open dialog means that the engraving layer was closed and does not lie beneath the
    // finished one.
    EXPECT_EQ(DialogHost::of(window.get())->openDialogCount(), 1);
    // The link's status query comes last, so the link went back to asking for status after the
    // job.
    EXPECT_EQ(sim->lines().back(), "@");
    EXPECT_GT(sim->jobLinesAcknowledged(), 100u);
}

// What the flow relies on: a job's end comes as the stream's result; the progress callback is not
// called after it, even when the engraver reports an end, and the progress stays where the job
// stopped.
TEST_F(EngraveEndToEnd, TheLinkEndsAJobByItsResultAndLeavesTheProgressWhereItStopped) {
    sim::SimOptions options;
    options.bytesPerSecond = sim::EngraverSimulator::kWireRate;
    ASSERT_NO_FATAL_FAILURE(connectSim(options));
    const QString path = writeFile(QStringLiteral("job.nc"), makeJob(60000));
    int calls = 0;
    const auto stream = model->sendFile(path, [&](double) { ++calls; });
    // Stopping only at 10 or more puts the stop inside the job, so that the bounds of 0 and 100
    // below mean something.
    ASSERT_TRUE(waitUntil([] { return TqHelper::sendProgress >= 10; }));
    model->sendCommand(CommandType::ACTION_STOP_SEND_FILE);
    ASSERT_TRUE(finishes(stream));
    EXPECT_EQ(stream.result().outcome, SendFileResult::stopped);
    const int stoppedAt = TqHelper::sendProgress;
    EXPECT_GT(stoppedAt, 0);
    EXPECT_LT(stoppedAt, 100);
    // Taken once the result is in, so any later call of the progress callback would show as a
    // difference.
    const int callsAtResult = calls;

    // The engraver reports an end after the result; then a status reply shows it was read.
    test::TqStatusFixture::set(TqHelper::temperature, std::nullopt);
    // M2 goes ahead of the query, so the reply to @ comes after the end report. The temperature
    // was emptied first because an old reading would satisfy the wait at once.
    transport->writeData(model->deviceInfo(), "M2\n@\n");
    ASSERT_TRUE(waitUntil([] { return TqHelper::temperature.has_value(); }));
    EXPECT_EQ(calls, callsAtResult);
    EXPECT_EQ(TqHelper::sendProgress, stoppedAt);
}

}  // namespace
}  // namespace kx
