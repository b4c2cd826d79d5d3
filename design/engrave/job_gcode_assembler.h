#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "canvas/element/element_painter.h"
#include "device/device_enums.h"
#include "project/bean/laser_options_bean.h"
#include "project/bean/project_bean.h"

namespace kx {

class CanvasElementManager;
class GroupRasterSteps;
class TqNativeImageHandle;

// Writes one job file from the selection; the engraving flow drives it.
class EngraveJobAssembler {
public:
    using ElementDone = std::function<void()>;
    using Failed = std::function<void(const QString& message)>;

    virtual ~EngraveJobAssembler() = default;

    // Starts a new file with the header and writes one block per selected element. Answers how
    // many elements will report done; each calls onElementDone once. After onFailed nothing more
    // is reported and the file must not be sent.
    virtual int start(const QString& path, ElementDone onElementDone, Failed onFailed) = 0;
    // The program's end; false when it could not be written.
    virtual bool appendFooter(const QString& path) = 0;
    // The elements a start would write from now.
    virtual ElementList jobElements() const = 0;
};

// The laser layer numbers as the job uses them: absent values take a new project's defaults and
// power and speed are held to what the engraver accepts.
struct JobLayerSettings {
    static constexpr int kMinPower = 1;
    static constexpr int kMaxPower = 100;
    static constexpr int kMinSpeed = 1;
    static constexpr int kMaxSpeed = 800;
    // For a layer that stores none; the parameter view shows these, so the job runs at them too.
    static constexpr int kDefaultPower = 100;
    static constexpr int kDefaultSpeed = 800;

    QString layerId;
    int dpi = 13;
    int power = kDefaultPower;
    int speed = kDefaultSpeed;

    static JobLayerSettings from(const LaserOptionsBean& options);
    // Percent in tenths (10 to 1000).
    int powerCode() const { return power * 10; }
    // Millimetres a minute.
    int feedRate() const { return speed * 60; }
};

namespace JobGcodeMath {
// The whole part of a count computed from millimetres (pixels, whole millimetres): 0.3 mm at
// 10 px/mm is 3 px even when the floating-point product comes out a hair below 3, and 50 mm stays
// 50 after a round trip through logical pixels.
int intPart(double value);
}  // namespace JobGcodeMath

// The job writer over the canvas selection, the current project's laser layers and the native
// pixel converter. Vector blocks are written in selection order: their paths are copied on the UI
// thread in short slices and written by a worker, one slice after the other. Raster elements are
// drawn one after the other, their drawings copied on the UI thread in short steps and drawn by a
// worker, and then converted; their blocks follow the vector blocks, as their conversions finish.
class JobGcodeAssembler : public QObject, public EngraveJobAssembler {
    Q_OBJECT
public:
    static constexpr const char* kHeader = "G90\nG21\nM03\nS0\n";
    static constexpr const char* kFooter = "M2\nM6\n";

    using ProjectSource = std::function<std::optional<ProjectBean>()>;

    JobGcodeAssembler(CanvasElementManager& elements, ProjectSource project, TqNativeImageHandle* nativeApi,
                      QObject* parent = nullptr);
    ~JobGcodeAssembler() override;

    int start(const QString& path, ElementDone onElementDone, Failed onFailed) override;
    bool appendFooter(const QString& path) override;
    ElementList jobElements() const override;

    enum class Kind { vector, raster };
    // How an element goes into the job and on which layer.
    static std::pair<Kind, QString> classify(ElementPainter* element);

private:
    // A vector element's paths as the job writes them, and where its record puts it (for the log).
    struct VectorBlock {
        std::vector<QPainterPath> paths;
        int left = 0;
        int top = 0;
    };
    struct SliceWritten {
        std::vector<qsizetype> sizes;
        std::optional<QString> error;
    };

    void writeVector(ElementPainter* element);
    void copyVectors(int run);
    void writeNextSlice(int run);
    void sliceWritten(int run, const std::vector<VectorBlock>& blocks, const QFuture<SliceWritten>& done);
    bool vectorsWritten() const;
    // Ends the current run: its pending answers are dropped, and its writer is stopped and waited for.
    void stopRun();
    // A raster element waiting for its picture, and the picture's drawing once it has begun.
    struct RasterDrawing {
        ElementPtr element;
        QString layerId;
        JobLayerSettings settings;
        double scale = 1;
        std::unique_ptr<GroupRasterSteps> steps;
        // Drawn; a worker turns the picture into the converter's pixels.
        bool packing = false;
    };

    void queueRaster(const ElementPtr& element, const QString& layerId);
    void drawRasters(int run);
    void packPixels(int run, const QImage& image);
    void pixelsPacked(int run, const QSize& size, const QFuture<QByteArray>& packed);
    void rasterDone(int run);
    void convertRaster(const RasterDrawing& drawing, const QSize& size, const QByteArray& pixels);
    void finishRaster(int run, const QString& cacheFile, const QString& log);
    std::optional<JobLayerSettings> layerSettings(const QString& layerId);
    bool append(const QString& text);
    void fail(const QString& message);
    void elementDone();

    CanvasElementManager& elements_;
    ProjectSource project_;
    TqNativeImageHandle* nativeApi_;

    // Each start is a run; answers of an earlier or failed run are dropped.
    int run_ = 0;
    bool failed_ = false;
    QString path_;
    ElementDone onElementDone_;
    Failed onFailed_;
    // Cache files of conversions still running, with their conversions.
    std::map<QString, QFuture<qint64>> pendingCacheFiles_;

    // The vector elements of the run in selection order, held until their paths are copied.
    std::vector<ElementPainter*> vectorElements_;
    ElementList heldElements_;
    size_t nextVector_ = 0;
    std::optional<JobLayerSettings> vectorSettings_;
    std::deque<std::vector<VectorBlock>> copiedSlices_;
    QFuture<SliceWritten> writer_;
    bool writing_ = false;
    std::shared_ptr<std::atomic_bool> writerCancel_;
    // Converted raster blocks that came before the last vector block was written.
    std::vector<std::function<void()>> heldRasters_;
    // The raster elements of the run still to be drawn, in selection order; the first is being
    // drawn, or its pixels are being packed for the converter.
    std::deque<RasterDrawing> rasters_;
};

}  // namespace kx
