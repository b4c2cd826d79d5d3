#include "design/engrave/job_gcode_assembler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "canvas/element/element_group_painter.h"
#include "canvas/element/group_raster_steps.h"
#include "canvas/manager/canvas_element_iterable_ex.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_picture_cache.h"
#include "canvas/vector/gcode_write_handle.h"
#include "canvas/vector/vector_path_ex.h"
#include "device/engraver_model.h"
#include "device/tq_helper.h"
#include "foundation/log/l.h"
#include "foundation/time/time_ex.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/file_folders.h"
#include "foundation/util/future_ex.h"
#include "foundation/util/uuid.h"
#include "project/bean/element_bean.h"
#include "project/element/engrave_layer.h"
#include "project/element/kx_element_ex.h"
#include "project/native/tq_native_image_handle.h"

namespace kx {

namespace {

// Far below a pixel, far above the noise of mm -> logical pixels -> pixels.
constexpr double kPixelEpsilon = 1e-6;
// The UI thread copies vector paths for this long before it turns its event loop again.
constexpr qint64 kCopySliceMs = 8;

int defaultDpi(const QString& layerId) {
    return layerId == QLatin1String(kLayerLine) ? 20 : 13;
}

QByteArray rgbaBytes(const QImage& image) {
    const QImage rgba =
        image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    const int rowBytes = rgba.width() * 4;
    QByteArray pixels;
    pixels.reserve(qsizetype(rowBytes) * rgba.height());
    // Scan lines may be padded; the converter reads tightly packed rows.
    for (int y = 0; y < rgba.height(); ++y) {
        pixels.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rowBytes);
    }
    return pixels;
}

}  // namespace

int JobGcodeMath::intPart(double value) {
    return int(value < 0 ? std::ceil(value - kPixelEpsilon) : std::floor(value + kPixelEpsilon));
}

JobLayerSettings JobLayerSettings::from(const LaserOptionsBean& options) {
    JobLayerSettings s;
    s.layerId = options.layerId.value_or(QString());
    s.dpi = int(options.dpi.value_or(defaultDpi(s.layerId)));
    if (s.dpi <= 0) s.dpi = defaultDpi(s.layerId);
    s.power = int(std::clamp<qint64>(options.printPower.value_or(kDefaultPower), kMinPower, kMaxPower));
    s.speed = int(std::clamp<qint64>(options.printDepth.value_or(kDefaultSpeed), kMinSpeed, kMaxSpeed));
    return s;
}

JobGcodeAssembler::JobGcodeAssembler(CanvasElementManager& elements, ProjectSource project,
                                     TqNativeImageHandle* nativeApi, QObject* parent)
    : QObject(parent), elements_(elements), project_(std::move(project)), nativeApi_(nativeApi) {}

JobGcodeAssembler::~JobGcodeAssembler() {
    stopRun();
    // A conversion still running writes its file after this; what follows it (in convertRaster)
    // deletes the file once the conversion is over, whatever its outcome. A second continuation
    // here would replace that one: a future holds only one.
    for (const auto& entry : pendingCacheFiles_) FileEx::deleteSafe(entry.first);
}

std::pair<JobGcodeAssembler::Kind, QString> JobGcodeAssembler::classify(ElementPainter* element) {
    const EngraveLayer layer = engraveLayerOf(element);
    return {layer == EngraveLayer::line ? Kind::vector : Kind::raster,
            QString::fromLatin1(engraveLayerId(layer))};
}

ElementList JobGcodeAssembler::jobElements() const {
    // Whatever the selection holds, what the canvas hides is never burnt.
    return CanvasElementIterableEx::shownElements(elements_.getAllSelectedElement());
}

int JobGcodeAssembler::start(const QString& path, ElementDone onElementDone, Failed onFailed) {
    // A slice of an earlier run still being written would land after the new header.
    stopRun();
    failed_ = false;
    vectorElements_.clear();
    heldElements_.clear();
    nextVector_ = 0;
    vectorSettings_.reset();
    copiedSlices_.clear();
    heldRasters_.clear();
    path_ = path;
    onElementDone_ = std::move(onElementDone);
    onFailed_ = std::move(onFailed);
    L::i(QStringLiteral("Engraving 001 sendFile:") + path);

    const ElementList children = jobElements();
    // A second generation into the same file starts it afresh, never after a failed run's tail.
    if (const auto written = FileEx::writeString(path, QString::fromLatin1(kHeader)); !written) {
        fail(QStringLiteral("the job file could not be written: ") + written.error);
        return int(children.size());
    }
    const int run = run_;
    for (const ElementPtr& child : children) {
        if (failed_ || run != run_) break;
        const auto [kind, layerId] = classify(child.get());
        if (kind == Kind::vector) {
            writeVector(child.get());
        } else {
            queueRaster(child, layerId);
        }
    }
    if (!rasters_.empty()) QTimer::singleShot(0, this, [this, run] { drawRasters(run); });
    if (!vectorElements_.empty()) {
        heldElements_ = children;
        QTimer::singleShot(0, this, [this, run] { copyVectors(run); });
    }
    return int(children.size());
}

bool JobGcodeAssembler::appendFooter(const QString& path) {
    const auto written = FileEx::writeStringSync(path, QString::fromLatin1(kFooter));
    return written.ok();
}

std::optional<JobLayerSettings> JobGcodeAssembler::layerSettings(const QString& layerId) {
    const std::optional<ProjectBean> project = project_ ? project_() : std::nullopt;
    const auto options = project ? project->getLaserOptions(layerId) : std::nullopt;
    if (!options) {
        fail(QStringLiteral("the project has no laser layer ") + layerId);
        return std::nullopt;
    }
    const JobLayerSettings s = JobLayerSettings::from(*options);
    L::i(QStringLiteral("Engraving 图层信息:%1,%2,%3,%4").arg(layerId).arg(s.dpi).arg(s.power).arg(s.speed));
    return s;
}

bool JobGcodeAssembler::append(const QString& text) {
    const auto written = FileEx::writeStringSync(path_, text);
    if (!written) fail(QStringLiteral("the job file could not be written: ") + written.error);
    return written.ok();
}

void JobGcodeAssembler::fail(const QString& message) {
    if (failed_) return;
    failed_ = true;
    L::e(QStringLiteral("Engraving 生成GCode失败: ") + message);
    // Their conversions' answers still come here, and delete what they wrote.
    for (const auto& pending : pendingCacheFiles_) FileEx::deleteSafe(pending.first);
    // No picture is wanted any more; one being drawn stops on its own.
    rasters_.clear();
    if (auto callback = onFailed_) callback(message);
}

void JobGcodeAssembler::elementDone() {
    if (failed_) return;
    if (auto callback = onElementDone_) callback();
}

void JobGcodeAssembler::writeVector(ElementPainter* element) {
    vectorElements_.push_back(element);
}

void JobGcodeAssembler::copyVectors(int run) {
    if (run != run_ || failed_) return;
    if (!vectorSettings_) {
        vectorSettings_ = layerSettings(QString::fromLatin1(kLayerLine));
        if (!vectorSettings_) return;
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<VectorBlock> slice;
    while (nextVector_ < vectorElements_.size() && (slice.empty() || clock.elapsed() < kCopySliceMs)) {
        ElementPainter* element = vectorElements_[nextVector_++];
        const ElementBean* bean = KXElementEx::elementBean(element);
        slice.push_back({element->elementOutputPathList(), int(bean ? bean->left.value_or(0) : 0),
                         int(bean ? bean->top.value_or(0) : 0)});
    }
    copiedSlices_.push_back(std::move(slice));
    if (nextVector_ < vectorElements_.size()) {
        QTimer::singleShot(0, this, [this, run] { copyVectors(run); });
    } else {
        heldElements_.clear();
    }
    writeNextSlice(run);
}

void JobGcodeAssembler::writeNextSlice(int run) {
    if (writing_ || copiedSlices_.empty()) return;
    auto blocks = std::make_shared<std::vector<VectorBlock>>(std::move(copiedSlices_.front()));
    copiedSlices_.pop_front();
    writing_ = true;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    writerCancel_ = cancel;
    const int power = vectorSettings_->powerCode();
    const int feed = vectorSettings_->feedRate();
    // The same text per element as before, appended in one write per slice.
    FutureEx::PoolTask<SliceWritten> writer([path = path_, blocks, cancel, power, feed] {
        SliceWritten written;
        QString text;
        for (const VectorBlock& block : *blocks) {
            if (*cancel) return written;
            GCodeWriteHandle handle;
            const auto blockText =
                VectorListPathEx::toGCodeString(block.paths, handle, QString(), power, feed);
            written.sizes.push_back(blockText ? blockText->size() : 0);
            if (blockText) text += *blockText;
        }
        if (*cancel || text.isEmpty()) return written;
        if (const auto result = FileEx::writeStringSync(path, text); !result) written.error = result.error;
        return written;
    });
    // The future itself, so a writer that throws still ends the job, as a failure. The assembler may
    // go while the writer runs, and under Qt 6.4 the pool thread reaches the continuation's context
    // after a wait on the writer has returned: the application, which outlives the future, takes
    // the answer and finds the assembler through a guard.
    QPointer<JobGcodeAssembler> self(this);
    writer.future().then(QCoreApplication::instance(),
                         [self, run, blocks](const QFuture<SliceWritten>& done) {
                             if (self) self->sliceWritten(run, *blocks, done);
                         });
    writer_ = writer.start();
}

void JobGcodeAssembler::sliceWritten(int run, const std::vector<VectorBlock>& blocks,
                                     const QFuture<SliceWritten>& done) {
    // A stopped run: a later run may be writing itself, or the assembler is going.
    if (run != run_) return;
    writing_ = false;
    if (failed_) return;
    SliceWritten written;
    try {
        written = done.result();
    } catch (const std::exception& error) {
        written.error = QString::fromUtf8(error.what());
    } catch (...) {
        written.error = QStringLiteral("an unknown error");
    }
    if (written.error) {
        fail(QStringLiteral("the job file could not be written: ") + *written.error);
        return;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        L::i(QStringLiteral("Engraving lt:%1-%2, size:%3")
                 .arg(blocks[i].left)
                 .arg(blocks[i].top)
                 .arg(i < written.sizes.size() ? written.sizes[i] : 0));
        elementDone();
        if (failed_ || run != run_) return;
    }
    writeNextSlice(run);
    if (vectorsWritten()) {
        auto held = std::move(heldRasters_);
        heldRasters_.clear();
        for (auto& finish : held) finish();
    }
}

bool JobGcodeAssembler::vectorsWritten() const {
    return nextVector_ >= vectorElements_.size() && copiedSlices_.empty() && !writing_;
}

void JobGcodeAssembler::stopRun() {
    // Stopped before the wait: the wait may run the queued writer and its continuation on this
    // thread, and the stopped run must then report nothing and start no further slice.
    ++run_;
    if (writerCancel_) *writerCancel_ = true;
    QFuture<SliceWritten> writer = std::exchange(writer_, {});
    try {
        // Short: at most one slice's text, which stops at the next element.
        writer.waitForFinished();
    } catch (...) {
        // What the stopped writer threw is nobody's concern now.
    }
    writing_ = false;
    // A picture still being drawn stops on its own; the UI thread does not wait for it.
    rasters_.clear();
}

void JobGcodeAssembler::queueRaster(const ElementPtr& element, const QString& layerId) {
    const auto settings = layerSettings(layerId);
    if (!settings) return;
    if (!nativeApi_) {
        fail(QStringLiteral("the native image library is not loaded"));
        return;
    }
    // One image pixel is 1/dpi mm; the tiny nudge keeps the image size from losing a pixel to
    // rounding noise where the product of mm and dpi is a whole number.
    const double scale = settings->dpi / UnitNumEx::toDpFromMm(1) * (1 + 1e-9);
    rasters_.push_back({element, layerId, *settings, scale, nullptr, false});
}

void JobGcodeAssembler::drawRasters(int run) {
    if (run != run_ || failed_ || rasters_.empty()) return;
    RasterDrawing& drawing = rasters_.front();
    if (drawing.packing) return;
    std::optional<QImage> image;
    if (!drawing.steps) {
        const auto bounds = drawing.element->elementsBounds();
        if (!bounds) {
            image = QImage();
        } else {
            // Any element, a group too, is drawn as the only child of a group of its own, so the
            // canvas's measure of it decides, as for the save's preview: a large group goes to the
            // worker whole, a small shape is drawn here without a round trip. The worker draws
            // copies of the paths: a path QPainter draws keeps Qt's vector form of it (some 3 KB)
            // while it lives, and the elements keep their shapes.
            const auto group = ElementGroupPainter::createGroup({drawing.element});
            GroupRasterSteps::SlowToDraw slow = [&cache = elements_.pictureCache()](const ElementPainter& e) {
                return cache.isSlowToDraw(e);
            };
            drawing.steps = std::make_unique<GroupRasterSteps>(group, *bounds, drawing.scale,
                                                               AnnotationMeta::rasterize(), std::move(slow));
            // The worker tells when it is done. The answer goes to the application, which outlives
            // the drawing, and finds the assembler through a guard; queued, as a wait on the drawing
            // may run it on this thread.
            QPointer<JobGcodeAssembler> self(this);
            drawing.steps->setWhenDrawn(QCoreApplication::instance(), [self, run] {
                QTimer::singleShot(0, QCoreApplication::instance(), [self, run] {
                    if (self) self->drawRasters(run);
                });
            });
            // Nothing to draw in steps (no children, or a picture too large to hold): the single
            // drawing costs nothing then.
            if (drawing.steps->isNull())
                image = drawing.element->elementOutputImageScale(drawing.scale).result();
        }
    }
    if (!image) {
        if (!drawing.steps->drawFor(kCopySliceMs)) {
            if (!drawing.steps->awaitsWorker())
                QTimer::singleShot(0, this, [this, run] { drawRasters(run); });
            return;
        }
        image = drawing.steps->image();
    }
    drawing.steps.reset();
    if (image->isNull()) {
        L::w(QStringLiteral("Engraving 元素没有图像: ") + drawing.element->toString());
        rasters_.pop_front();
        elementDone();
        rasterDone(run);
        return;
    }
    drawing.packing = true;
    packPixels(run, *image);
}

void JobGcodeAssembler::packPixels(int run, const QImage& image) {
    // A large picture takes a while to unpremultiply and copy, so a worker does it.
    FutureEx::PoolTask packed([image] { return rgbaBytes(image); });
    // The assembler may go while the worker packs; the answer goes to the application, which
    // outlives the future, and finds the assembler through a guard.
    QPointer<JobGcodeAssembler> self(this);
    packed.future().then(QCoreApplication::instance(),
                         [self, run, size = image.size()](const QFuture<QByteArray>& done) {
                             if (self) self->pixelsPacked(run, size, done);
                         });
    packed.start();
}

void JobGcodeAssembler::pixelsPacked(int run, const QSize& size, const QFuture<QByteArray>& packed) {
    if (run != run_ || failed_) return;
    QByteArray pixels;
    try {
        pixels = packed.result();
    } catch (const std::exception& error) {
        fail(QStringLiteral("the picture could not be read: ") + QString::fromUtf8(error.what()));
        return;
    } catch (...) {
        fail(QStringLiteral("the picture could not be read"));
        return;
    }
    const RasterDrawing drawing = std::move(rasters_.front());
    rasters_.pop_front();
    convertRaster(drawing, size, pixels);
    rasterDone(run);
}

void JobGcodeAssembler::rasterDone(int run) {
    if (run != run_ || failed_ || rasters_.empty()) return;
    QTimer::singleShot(0, this, [this, run] { drawRasters(run); });
}

void JobGcodeAssembler::convertRaster(const RasterDrawing& drawing, const QSize& size,
                                      const QByteArray& pixels) {
    const JobLayerSettings& settings = drawing.settings;
    const double dpPerMm = UnitNumEx::toDpFromMm(1);
    double leftMm = 0;
    double topMm = 0;
    if (const auto& property = drawing.element->paintProperty()) {
        const QRectF bounds = property->paintBounds();
        leftMm = bounds.left() / dpPerMm;
        topMm = bounds.top() / dpPerMm;
    } else if (const ElementBean* bean = KXElementEx::elementBean(drawing.element.get())) {
        leftMm = bean->left.value_or(0);
        topMm = bean->top.value_or(0);
    }
    const bool xy = TqHelper::deviceMode == DeviceMode::DEVICE_MODE_XY;
    const int left = JobGcodeMath::intPart(leftMm * settings.dpi);
    const int top = xy ? JobGcodeMath::intPart(topMm * settings.dpi) : 0;
    const int speedCode =
        settings.feedRate() + (drawing.layerId == QLatin1String(kLayerFill) ? 200000 : 100000);
    const double heightMm = xy ? EngraverModel::workAreaMm() : double(size.height()) / settings.dpi;
    const QString cacheFile = cacheFilePath(nowTimeFileName() + uuid());
    const QString log = QStringLiteral("Engraving lt:%1-%2, wh:%3-%4,pixelsData:%5, cacheFile:%6}")
                            .arg(left)
                            .arg(top)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(pixels.size())
                            .arg(cacheFile);

    const int run = run_;
    QFuture<qint64> conversion;
    try {
        conversion =
            nativeApi_->imagePixel2GCode(pixels, left, top, size.width(), size.height(), settings.powerCode(),
                                         speedCode, !xy, settings.dpi, heightMm, cacheFile);
    } catch (const std::exception& e) {
        fail(QStringLiteral("the conversion could not start: ") + QString::fromUtf8(e.what()));
        return;
    }
    pendingCacheFiles_[cacheFile] = conversion;
    // The assembler may go before the conversion ends (what follows then deletes the file); the
    // answer goes to the application, which outlives the future, and finds the assembler through a guard.
    // The library's reply finishes the future on this thread.
    QPointer<JobGcodeAssembler> self(this);
    FutureEx::handOver(
        conversion, QCoreApplication::instance(),
        [self, run, cacheFile, log](qint64) {
            if (self)
                self->finishRaster(run, cacheFile, log);
            else
                FileEx::deleteSafe(cacheFile);
        },
        [self, run, cacheFile](const std::exception_ptr& error) {
            if (!self) {
                FileEx::deleteSafe(cacheFile);
                return;
            }
            self->pendingCacheFiles_.erase(cacheFile);
            FileEx::deleteSafe(cacheFile);
            if (run != self->run_) return;
            QString why = QStringLiteral("no answer");
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                why = QString::fromUtf8(e.what());
            } catch (...) {
                why = QStringLiteral("an unknown error");
            }
            self->fail(QStringLiteral("the conversion failed: ") + why);
        });
}

void JobGcodeAssembler::finishRaster(int run, const QString& cacheFile, const QString& log) {
    if (run == run_ && !failed_ && !vectorsWritten()) {
        // Raster blocks come after every vector block.
        heldRasters_.push_back([this, run, cacheFile, log] { finishRaster(run, cacheFile, log); });
        return;
    }
    pendingCacheFiles_.erase(cacheFile);
    if (run != run_ || failed_) {
        FileEx::deleteSafe(cacheFile);
        return;
    }
    const std::optional<QString> text = FileEx::readStringSync(cacheFile);
    FileEx::deleteSafe(cacheFile);
    if (!text) {
        fail(QStringLiteral("the converted element could not be read: ") + cacheFile);
        return;
    }
    if (!append(*text)) return;
    L::i(log);
    elementDone();
}

}  // namespace kx
