/*
 * Each add widget holds one icon button. Tapping it asks the user for files, text, a built-in
 * picture or a drawing and adds the answer to the canvas; the shape widget toggles a panel
 * instead. Files, materials and drawings end in addToCanvas, while text builds its own element
 * list and hands that to the element manager. The answers arrive through futures or callbacks that
 * may outlive the widget, so continuations hold guarded pointers to the widget and the canvas. The
 * dialogs and the product are held by plain pointer or reference and must outlive any pending
 * answer.
 */
#include "design/content/basics_add_buttons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPromise>
#include <QtEndian>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "design/content/add_text_dialog.h"
#include "design/content/text_barcode.h"
#include "design/controls/canvas_icon_widget.h"
#include "design/doodle/doodle_dialog.h"
#include "design/host/design_dialogs.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "foundation/config/loading.h"
#include "foundation/config/overlays.h"
#include "foundation/log/l.h"
#include "foundation/platform/file_picker.h"
#include "foundation/util/future_ex.h"
#include "foundation/util/image_ex.h"
#include "foundation/util/image_meta.h"
#include "project/native/tq_native_image_handle.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

// Continuations use the application object as context rather than the widget. A context that is
// destroyed cancels its continuation, so an import started from a panel would be lost when that
// panel closed.
QObject* ui() {
    return QCoreApplication::instance();
}

// The layout reparents the button to the holder, which then owns it. Zero margins keep the holder
// to the size of its button.
void place(QWidget* holder, QWidget* button) {
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
}

QFuture<void> addToCanvas(DesignDialogs& dialogs, QWidget* context, CanvasDelegate* canvas,
                          const QStringList& urls, const QImage& image,
                          const std::optional<QString>& svgXml) {
    // Callers pass a guarded pointer, which is null if the canvas went away while the user was
    // choosing. The finished future lets their chain end normally.
    if (!canvas) return QtFuture::makeReadyFuture();
    const auto hooks = importHooksFor(dialogs, context);
    return reportImportFailure(wrapLoading(
        KXCanvasProject::addElementListToCanvas(hooks ? &*hooks : nullptr, *canvas, urls, image, svgXml)));
}

}  // namespace

std::optional<KXCanvasProject::ImportHooks> importHooksFor(DesignDialogs& dialogs, QWidget* context) {
    // A panel destroyed while its dialog was open arrives here as null, and the import then runs
    // without hooks.
    if (!context) return std::nullopt;
    return designImportHooks(dialogs, context);
}

AddImageWidget::AddImageWidget(CanvasDelegate& canvasDelegate, DesignDialogs& dialogs, QWidget* parent)
    : QWidget(parent), canvasDelegate_(&canvasDelegate), dialogs_(dialogs) {
    button_ =
        canvasIconButton(QStringLiteral("assets/svg/add_picture.svg"), TQModule::album(), [this] { pick(); });
    place(this, button_);
}

QFuture<void> AddImageWidget::pick() {
    QFuture<QStringList> chosen = dialogs_.pickFiles(this);
    // The answer may come after this widget has gone, so the lambda captures these copies and not
    // this.
    QPointer<QWidget> self(this);
    QPointer<CanvasDelegate> canvas = canvasDelegate_;
    DesignDialogs* dialogs = &dialogs_;
    // The continuation returns a future of its own, so then gives a nested one. unwrap flattens
    // it, and the caller's future finishes with the import instead of with the dialog.
    return chosen
        .then(ui(),
              [self, canvas, dialogs](const QStringList& paths) {
                  if (paths.isEmpty()) return QtFuture::makeReadyFuture();
                  return addToCanvas(*dialogs, self, canvas, paths, {}, std::nullopt);
              })
        .unwrap();
}

AddTextWidget::AddTextWidget(CanvasDelegate& canvasDelegate, QWidget* parent)
    : QWidget(parent), canvasDelegate_(&canvasDelegate) {
    button_ = canvasIconButton(QStringLiteral("assets/svg/add_text.svg"), TQModule::textString(), [this] {
        if (!canvasDelegate_) return;
        QPointer<CanvasDelegate> canvas = canvasDelegate_;
        AddTextDialog::show(this, *canvasDelegate_, std::nullopt, std::nullopt,
                            [canvas](const QVariantMap& result) {
                                // After the dialog has closed: the element is made once the sheet is gone.
                                QMetaObject::invokeMethod(
                                    ui(),
                                    [canvas, result] {
                                        // The queued call runs in a later pass of the event loop,
                                        // by which time the canvas may have gone, so the pointer
                                        // is tested here and not when the call is posted.
                                        if (canvas) addTextResult(*canvas, result);
                                    },
                                    Qt::QueuedConnection);
                            });
    });
    place(this, button_);
}

// A missing key reads as an empty text or as mtype 0. An mtype that is neither the QR code nor the
// barcode kind goes on with only its text set, without an encoding check.
QFuture<void> AddTextWidget::addTextResult(CanvasDelegate& canvasDelegate, const QVariantMap& result) {
    const QString text = result.value(QStringLiteral("text")).toString();
    const int mtype = result.value(QStringLiteral("mtype")).toInt();
    KXCanvasProject::ImportSource source;
    source.text = text;
    source.mtype = mtype;
    if (mtype == ElementKind::qrCode) {
        source.svgXml = TextBarcode::qrCodeSvgXml(text);
        if (!source.svgXml) {
            toastBlur(TQModule::barcodeInvalidText());
            return QtFuture::makeReadyFuture();
        }
    } else if (mtype == ElementKind::barcode) {
        const auto picture = TextBarcode::code128Image(text);
        if (!picture) {
            toastBlur(TQModule::barcodeInvalidText());
            return QtFuture::makeReadyFuture();
        }
        source.image = *picture;
    }
    // createElementPainter takes the list by reference and may finish after this method has
    // returned. The list therefore lives on the heap, and the copy held by the continuation keeps
    // it alive until then.
    auto list = std::make_shared<ElementList>();
    QPointer<CanvasDelegate> canvas(&canvasDelegate);
    return reportImportFailure(
        KXCanvasProject::createElementPainter(*list, source).then(ui(), [list, canvas](const ElementPtr&) {
            // Nothing is added if the canvas has gone or if creation left the list empty.
            if (!canvas || list->empty()) return;
            canvas->canvasElementManager().addElementList(*list);
        }));
}

AddMaterialWidget::AddMaterialWidget(CanvasDelegate& canvasDelegate, DesignDialogs& dialogs, QWidget* parent)
    : QWidget(parent), canvasDelegate_(&canvasDelegate), dialogs_(dialogs) {
    button_ = canvasIconButton(QStringLiteral("assets/svg/add_material.svg"), TQModule::material(),
                               [this] { choose(); });
    place(this, button_);
}

QFuture<void> AddMaterialWidget::choose() {
    QPointer<QWidget> self(this);
    QPointer<CanvasDelegate> canvas = canvasDelegate_;
    DesignDialogs* dialogs = &dialogs_;
    return dialogs_.pushLocalMaterialsPage(this)
        .then(ui(),
              [self, canvas, dialogs](const std::optional<ChosenMaterial>& material) {
                  // No material means that the page was left without a choice, which ends the
                  // chain without a message.
                  if (!material) return QtFuture::makeReadyFuture();
                  L::d(QStringLiteral("%1 %2").arg(material->type).arg(material->sourcePath));
                  // Both forms of path become a package key: "assets/a.svg" turns into
                  // "packages/kx_module/assets/a.svg", while a path that already starts with
                  // "packages/" is used unchanged.
                  const QString key = material->sourcePath.startsWith(QLatin1String("packages/"))
                                          ? material->sourcePath
                                          : QStringLiteral("packages/kx_module/") + material->sourcePath;
                  // Type 1 is loaded as a picture and type 2 as SVG text. Any other type adds
                  // nothing and still completes normally.
                  if (material->type == 1)
                      return addToCanvas(*dialogs, self, canvas, {}, loadAssetImage(key), std::nullopt);
                  if (material->type == 2) {
                      const auto svg = loadAssetString(key);
                      if (!svg) {
                          L::w(QStringLiteral("material asset missing: %1").arg(key));
                          return QtFuture::makeReadyFuture();
                      }
                      return addToCanvas(*dialogs, self, canvas, {}, {}, svg);
                  }
                  return QtFuture::makeReadyFuture();
              })
        .unwrap();
}

AddShapeWidget::AddShapeWidget(CanvasDesignLayoutController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller) {
    // build() places its button through layout(), so the layout has to exist before the first
    // call. It is made once and stays while the buttons in it are replaced.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&controller, &CanvasDesignLayoutController::showPropertyTypeChanged, this, [this] { build(); });
    build();
}

// Replaces the button instead of updating it, because the selected mark is passed when the button
// is made. It runs once from the constructor and again whenever the shown property type changes,
// so a pointer taken from button() is good only until the next change.
void AddShapeWidget::build() {
    if (button_) {
        // The change may have been set off by a tap on this very button, whose handler is then
        // still running, so deletion waits for the event loop. Hiding it at once frees its place
        // in the layout for the new one.
        button_->hide();
        button_->deleteLater();
    }
    QPointer<CanvasDesignLayoutController> controller = controller_;
    const bool selected = controller && controller->isShowPropertyType(DesignShowPropertyType::shape);
    button_ = canvasIconButton(
        QStringLiteral("assets/svg/add_shape.svg"), TQModule::shape(),
        [controller] {
            if (controller) controller->toggleShowPropertyTypeFrom(DesignShowPropertyType::shape);
        },
        true, selected);
    layout()->addWidget(button_);
}

AddDoodleWidget::AddDoodleWidget(KXProduct& product, DesignDialogs& dialogs, QWidget* parent)
    : QWidget(parent), product_(product), dialogs_(dialogs) {
    button_ =
        canvasIconButton(QStringLiteral("assets/svg/add_doodle.svg"), TQModule::doodle(), [this] { draw(); });
    place(this, button_);
}

// Chains three steps: the dialog gives PNG bytes, trimDrawing cuts the decoded picture, and
// addToCanvas adds what is left. The returned future covers all three.
QFuture<void> AddDoodleWidget::draw() {
    QFuture<std::optional<QByteArray>> drawn = dialogs_.showDoodleDialog(this);
    QPointer<QWidget> self(this);
    KXProduct* product = &product_;
    DesignDialogs* dialogs = &dialogs_;
    return drawn
        .then(ui(),
              [self, product, dialogs](const std::optional<QByteArray>& png) {
                  QImage drawing;
                  // A missing answer, empty bytes and bytes that do not decode as PNG all leave
                  // the image null, so one test below catches them and shows the same tip.
                  if (png && !png->isEmpty()) drawing.loadFromData(*png, "PNG");
                  if (drawing.isNull()) {
                      toastBlur(TQModule::doodleTips());
                      return QtFuture::makeReadyFuture();
                  }
                  QPointer<CanvasDelegate> canvas(&product->canvasDelegate());
                  return trimDrawing(*product, drawing)
                      .then(ui(),
                            [self, canvas, dialogs](const std::optional<QImage>& kept) {
                                // A drawing with nothing left after trimming ends here without a
                                // tip.
                                if (!kept) return QtFuture::makeReadyFuture();
                                return addToCanvas(*dialogs, self, canvas, {}, *kept, std::nullopt);
                            })
                      .unwrap();
              })
        .unwrap();
}

QFuture<std::optional<QImage>> AddDoodleWidget::trimDrawing(KXProduct& product, const QImage& drawing) {
    const std::optional<QByteArray> pixels = ImageEx::toPixels(drawing);
    // Without raw pixels or the native library there is nothing to trim with, so the drawing goes
    // on as it is.
    if (!pixels || !product.nativeApi) return QtFuture::makeReadyFuture(std::optional<QImage>(drawing));
    return FutureEx::handOver(
        product.nativeApi->bitmapTrimEdge(*pixels, drawing.width(), drawing.height()), ui(),
        [drawing](const QByteArray& reply) -> std::optional<QImage> {
            // An empty reply keeps the drawing, unlike the short reply below, which drops it.
            if (reply.isEmpty()) return drawing;
            // A trim that kept no pixel leaves nothing worth adding.
            if (reply.size() <= 8) return std::nullopt;
            // The reply starts with width and height as big-endian 32-bit numbers, followed by the
            // pixels from byte 8 on. The bytes 00 00 01 2C, for example, read as a width of 300.
            const auto width = qFromBigEndian<quint32>(reply.constData());
            const auto height = qFromBigEndian<quint32>(reply.constData() + 4);
            const auto trimmed = ImageMeta::fromPixel(reply.mid(8), int(width), int(height));
            // Trimming can only shrink a picture, so a side longer than the drawing's marks a
            // broken reply. Comparing unsigned also catches a huge value that would turn negative
            // as an int.
            if (!trimmed || width > quint32(drawing.width()) || height > quint32(drawing.height())) {
                L::w(QStringLiteral("trim gave a broken picture; the drawing is added untrimmed"));
                return drawing;
            }
            return trimmed->image;
        },
        [drawing](const std::exception_ptr& error) -> std::optional<QImage> {
            // Rethrowing is the way to reach the message inside an exception pointer. A null
            // pointer carries no exception and is logged as no answer; in both cases the drawing
            // is kept.
            try {
                if (error) std::rethrow_exception(error);
                L::w(QStringLiteral("trim failed: no answer"));
            } catch (const std::exception& failure) {
                L::w(QStringLiteral("trim failed: %1").arg(QString::fromUtf8(failure.what())));
            }
            return drawing;
        });
}

}  // namespace kx
