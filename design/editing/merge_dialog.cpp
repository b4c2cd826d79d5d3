/*
 * Combines the selected paths and texts into one outline and puts it in their place. A tap on the
 * sheet starts doMerge, which adds the paths at once and then works through the texts one at a
 * time: traceNextText renders a text, traceImage has its pixels turned into an outline and adds
 * that, and control returns to traceNextText. When no text is left, finish() replaces the
 * elements; fail() ends a run early. The state sits in one MergeRun shared by the continuations,
 * which run in the application object's thread.
 */
#include "design/editing/merge_dialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/element_select_component.h"
#include "design/editing/editing_sheet.h"
#include "foundation/config/overlays.h"
#include "foundation/error/r_exception.h"
#include "foundation/log/l.h"
#include "foundation/startup/error_capture.h"
#include "foundation/units/unit_num_ex.h"
#include "foundation/util/image_ex.h"
#include "project/element/kx_path_element.h"
#include "project/element/kx_text_element.h"
#include "project/native/tq_native_image_handle.h"
#include "project/product/kx_product.h"
#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/l10n/tq_module.h"
#include "ui_kit/tile/icon_text_tile.h"

namespace kx {

namespace {

// One merge on its way: the operands, the shape so far and the texts still to trace.
struct MergeRun {
    // Guarded, as the canvas may be gone by the time the last text is traced; finish() then
    // changes nothing.
    QPointer<CanvasDelegate> delegate;
    TqNativeImageHandle* nativeApi = nullptr;
    MergeOperation operation = MergeOperation::unionMerge;
    // These are the elements that finish() replaces, whereas texts is just the part of them that
    // has to be traced first.
    ElementList selected;
    ElementList texts;
    size_t nextText = 0;
    // None until the first operand arrives. An empty path is something else, namely an operand: as
    // the first shape of an intersection it keeps the result empty.
    std::optional<QPainterPath> result;
    QPromise<void> done;

    void add(const QPainterPath& path) {
        // The first operand becomes the base and later ones are applied to the result so far, so
        // order matters for difference: A, B and C give A minus B, minus C.
        result = result ? PathMergeEx::combine(*result, path, operation) : path;
    }
};

// Ends a run after its last text. The promise is finished on each way through, also when the shape
// is empty or the canvas has gone, so a waiting caller is released.
void finish(const std::shared_ptr<MergeRun>& run) {
    const auto canvasResult = run->result ? PathMergeEx::toCanvasResult(*run->result) : std::nullopt;
    if (!canvasResult) {
        // Replacing the shapes by nothing would look like they vanished; they stay.
        L::w(QStringLiteral("合并结果为空, 画布不变"));
        toastBlur(TQModule::mergeEmptyResult());
    } else if (run->delegate) {
        ElementBean bean;
        bean.mtype = ElementKind::path;
        // The bounds come in dp, while the record holds millimetres.
        bean.left = UnitNumEx::toMmFromDp(canvasResult->bounds.left());
        bean.top = UnitNumEx::toMmFromDp(canvasResult->bounds.top());
        bean.width = UnitNumEx::toMmFromDp(canvasResult->bounds.width());
        bean.height = UnitNumEx::toMmFromDp(canvasResult->bounds.height());
        bean.rx = 0.0;
        bean.ry = 0.0;
        bean.side = 0;
        bean.depth = 0;
        bean.path = canvasResult->pathData;
        auto element = std::make_shared<KXPathElement>();
        // This is a copy, so the new name takes effect when it is set back.
        PaintState state = element->paintState();
        state.elementName = QStringLiteral("Shape");
        element->setPaintState(state);
        element->initElementFromBean(bean);
        run->delegate->canvasElementManager().replaceElementList(run->selected, {element});
    }
    run->done.finish();
}

// The error goes to the uncaught-error handler and the future still ends normally, so a caller
// can't tell from the future that the merge failed.
void fail(const std::shared_ptr<MergeRun>& run, const std::exception_ptr& error) {
    handleUncaughtError(error);
    run->done.finish();
}

void traceNextText(const std::shared_ptr<MergeRun>& run);

// Traces one rendered text and goes on with the next; a text that drew nothing is passed over.
void traceImage(const std::shared_ptr<MergeRun>& run, const std::optional<QRectF>& bounds,
                const QImage& image) {
    // A text passed over here is no operand at all: an intersection keeps its shape instead of
    // becoming empty.
    const std::optional<QByteArray> pixels =
        bounds && !image.isNull() ? ImageEx::toPixels(image) : std::nullopt;
    if (!pixels) {
        traceNextText(run);
        return;
    }
    // Places the outline at ten times canvas size in the mirrored frame, where y becomes 100 - y.
    // A text at left 12.34 and top 20 gives xOffset 123 and yBase 800; the cast cuts off the
    // fraction.
    const int xOffset = static_cast<int>(bounds->left() * 10);
    const int yBase = 1000 - static_cast<int>(bounds->top() * 10);
    run->nativeApi->bitmapOutline(*pixels, xOffset, yBase, image.width(), image.height(), 0, false)
        .then(QCoreApplication::instance(),
              [run](const QString& pathData) {
                  run->add(PathMergeEx::fromOutlineText(pathData));
                  traceNextText(run);
              })
        .onFailed(QCoreApplication::instance(), [run] { fail(run, std::current_exception()); });
}

void traceNextText(const std::shared_ptr<MergeRun>& run) {
    // A merge of paths alone ends here on the first call, before doMerge has returned.
    if (run->nextText >= run->texts.size()) {
        finish(run);
        return;
    }
    // The index moves on before the rendering starts, so the next call takes the next text whether
    // or not this one drew anything.
    const ElementPtr text = run->texts[run->nextText++];
    const std::optional<QRectF> bounds = text->elementsBounds();
    // The scale of 10 has to match the factor 10 that traceImage applies to the bounds; otherwise
    // the outline would not lie where the text stood among the paths.
    text->elementOutputImageScale(10)
        .then(QCoreApplication::instance(),
              [run, bounds](const QImage& image) { traceImage(run, bounds, image); })
        .onFailed(QCoreApplication::instance(), [run] { fail(run, std::current_exception()); });
}

}  // namespace

bool MergeDialog::isMergeable(CanvasDelegate& canvasDelegate) {
    const ElementList selected = canvasDelegate.canvasElementManager().getAllSelectedElement();
    if (selected.empty()) return false;
    for (const auto& element : selected) {
        if (!dynamic_cast<KXPathElement*>(element.get()) && !dynamic_cast<KXTextElement*>(element.get()))
            return false;
    }
    return true;
}

// Expects a selection for which isMergeable() holds: an element of another kind adds nothing to
// the shape and yet is in the list to be replaced.
QFuture<void> MergeDialog::doMerge(KXProduct& product,
                                   const std::shared_ptr<ElementSelectComponent>& selection,
                                   MergeOperation operation) {
    // The continuations that capture the run keep it alive, so the caller may drop the returned
    // future.
    auto run = std::make_shared<MergeRun>();
    run->done.start();
    QFuture<void> future = run->done.future();
    run->delegate = &product.canvasDelegate();
    run->nativeApi = product.nativeApi;
    run->operation = operation;
    // A missing selection counts as an empty one and ends with the empty-result message.
    run->selected = selection ? selection->children() : ElementList();
    for (const auto& element : run->selected) {
        if (auto* path = dynamic_cast<KXPathElement*>(element.get())) {
            // A path that yields no transformed outline takes part as an empty operand.
            run->add(PathMergeEx::toMirroredFrame(
                path->transformElementOperatePath(path->path).value_or(QPainterPath())));
        } else if (dynamic_cast<KXTextElement*>(element.get())) {
            run->texts.push_back(element);
        }
    }
    // Tested before any tracing, while the canvas is still untouched. Paths alone need no library
    // and go on.
    if (!run->texts.empty() && !run->nativeApi) {
        fail(run, std::make_exception_ptr(RException(QStringLiteral("合并文字需要图像库, 但它没有加载"))));
        toastBlur(TQModule::mergeNeedsImageLibrary());
        return future;
    }
    traceNextText(run);
    return future;
}

QWidget* MergeDialog::build(KXProduct& product) {
    KXProduct* productRef = &product;
    const auto selection = product.canvasDelegate().canvasElementManager().elementSelectComponent();
    // The tap handlers are made before the row exists, so they share this holder, which is filled
    // in once the row has been built.
    auto sheet = std::make_shared<QPointer<QWidget>>();
    struct Row {
        const char* svg;
        QString text;
        MergeOperation operation;
    };
    const Row rows[] = {
        {"merge_union.svg", TQModule::unionMerge(), MergeOperation::unionMerge},
        {"merge_difference.svg", TQModule::differenceMerge(), MergeOperation::difference},
        {"merge_intersect.svg", TQModule::intersectMerge(), MergeOperation::intersect},
        {"merge_xor.svg", TQModule::xorMerge(), MergeOperation::xorMerge},
    };
    QList<QWidget*> tiles;
    for (const Row& row : rows) {
        const MergeOperation operation = row.operation;
        tiles << EditingSheet::choiceTile({.svgKey = QString::fromLatin1(row.svg),
                                           .text = row.text,
                                           .onTap = [productRef, selection, operation, sheet] {
                                               // The merge goes on after the sheet has gone.
                                               doMerge(*productRef, selection, operation);
                                               DialogMixin::closeDialogIf(*sheet);
                                           }});
    }
    QWidget* rowWidget = EditingSheet::tileRow(tiles);
    *sheet = rowWidget;
    return EditingSheet::build(rowWidget, TranslationType::translation);
}

DialogPageRoute* MergeDialog::open(QWidget* context, KXProduct& product) {
    if (product.canvasDelegate().canvasElementManager().selectedElementCount() < 2) return nullptr;
    return EditingSheet::show(context, build(product));
}

}  // namespace kx
