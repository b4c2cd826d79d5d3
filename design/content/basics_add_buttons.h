#pragma once

#include <QFuture>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include "project/io/kx_canvas_project.h"

namespace kx {

class CanvasDelegate;
class CanvasDesignLayoutController;
class CanvasIconWidget;
class DesignDialogs;
class KXProduct;

// What an import started from a panel may ask of the screen: the design host's import hooks, or
// none without a panel.
std::optional<KXCanvasProject::ImportHooks> importHooksFor(DesignDialogs& dialogs, QWidget* context);

// Album: pictures and other files from the file-open dialog.
class AddImageWidget : public QWidget {
    Q_OBJECT
public:
    AddImageWidget(CanvasDelegate& canvasDelegate, DesignDialogs& dialogs, QWidget* parent = nullptr);
    CanvasIconWidget* button() const { return button_; }
    // Completes once the chosen files have been added, or at once when none were chosen.
    QFuture<void> pick();

private:
    QPointer<CanvasDelegate> canvasDelegate_;
    DesignDialogs& dialogs_;
    CanvasIconWidget* button_ = nullptr;
};

// Text: the add-text dialog, whose text, QR code or barcode is added where it is made.
class AddTextWidget : public QWidget {
    Q_OBJECT
public:
    explicit AddTextWidget(CanvasDelegate& canvasDelegate, QWidget* parent = nullptr);
    CanvasIconWidget* button() const { return button_; }

    // Turns the dialog's answer into an element: plain text, the QR code's SVG elements or the
    // barcode picture; one undo step. A text the symbology cannot encode adds nothing and says so.
    static QFuture<void> addTextResult(CanvasDelegate& canvasDelegate, const QVariantMap& result);

private:
    QPointer<CanvasDelegate> canvasDelegate_;
    CanvasIconWidget* button_ = nullptr;
};

// Material: a built-in picture from the local materials page.
class AddMaterialWidget : public QWidget {
    Q_OBJECT
public:
    AddMaterialWidget(CanvasDelegate& canvasDelegate, DesignDialogs& dialogs, QWidget* parent = nullptr);
    CanvasIconWidget* button() const { return button_; }
    QFuture<void> choose();

private:
    QPointer<CanvasDelegate> canvasDelegate_;
    DesignDialogs& dialogs_;
    CanvasIconWidget* button_ = nullptr;
};

// Shape: opens and closes the shape panel of the property bar; marked while it shows.
class AddShapeWidget : public QWidget {
    Q_OBJECT
public:
    explicit AddShapeWidget(CanvasDesignLayoutController& controller, QWidget* parent = nullptr);
    CanvasIconWidget* button() const { return button_; }

private:
    void build();
    QPointer<CanvasDesignLayoutController> controller_;
    CanvasIconWidget* button_ = nullptr;
};

// Doodle: a freehand drawing, trimmed to its strokes when the native library is there.
class AddDoodleWidget : public QWidget {
    Q_OBJECT
public:
    AddDoodleWidget(KXProduct& product, DesignDialogs& dialogs, QWidget* parent = nullptr);
    CanvasIconWidget* button() const { return button_; }
    QFuture<void> draw();

    // The drawing to add: the trimmed picture, the untrimmed one when nothing could be trimmed,
    // or none when the trim kept no pixel.
    static QFuture<std::optional<QImage>> trimDrawing(KXProduct& product, const QImage& drawing);

private:
    KXProduct& product_;
    DesignDialogs& dialogs_;
    CanvasIconWidget* button_ = nullptr;
};

}  // namespace kx
