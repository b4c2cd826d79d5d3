#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <memory>

#include "canvas/element/element_painter.h"

class QWidget;

namespace kx {

class CanvasDelegate;
class KXImageElement;
class KXProduct;
class TqNativeImageHandle;

namespace ImageEditWriteBack {

// Makes the edited picture the element's source, re-derives and re-filters the element, and records
// it all as one undo step. Completes when the step is recorded.
QFuture<void> submit(const std::shared_ptr<KXImageElement>& element, const QImage& picture,
                     CanvasDelegate* canvasDelegate, TqNativeImageHandle* nativeApi, const QString& logLine);

// The crop and eraser tiles: the element is the one selected when the picture row was built. Without
// an image element a toast says so and nothing opens.
void openCropper(QWidget* context, KXProduct& product, const ElementPtr& element);
void openEraser(QWidget* context, KXProduct& product, const ElementPtr& element);

}  // namespace ImageEditWriteBack

}  // namespace kx
