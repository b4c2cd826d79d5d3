#pragma once

#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/nav/translation_type.h"

namespace kx {

// The warm beige panel of every dialog, rounded at all corners or only at the top.
class DialogPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 6;

    DialogPanel(QWidget* child, QMargins padding, double opacity, int radius, bool topCornersOnly,
                QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    double opacity() const { return opacity_; }
    int radius() const { return radius_; }

    // A blurred panel lies over a blurred picture of what is behind it.
    void setBlurSigma(std::optional<double> sigma);
    std::optional<double> blurSigma() const { return blurSigma_; }
    // What lies behind the panel, blurred, as it was last taken; null without blur.
    const QImage& backdrop() const { return backdrop_; }
    // Takes the picture behind the panel again. Never called while the window paints: the
    // picture is rendered from the window itself.
    void takeBackdrop();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Presses on the panel never reach the barrier behind it.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void takeBackdropLater();

    QWidget* child_;
    double opacity_;
    int radius_;
    bool topCornersOnly_;
    std::optional<double> blurSigma_;
    QImage backdrop_;
    bool backdropQueued_ = false;
};

// The look of a bottom sheet; callers choose per dialog.
struct BottomSheetOptions {
    bool dragHandle = false;
    double opacity = 1.0;
    std::optional<int> topRadius;
    // A see-through sheet over a blur of what lies behind it, as the blurred dialogs: sharp lines
    // behind a list make its text hard to read.
    bool blur = false;
};

// Base of every dialog view: the shells, title rows and closing. A dialog comes in with
// translationFade unless the view says otherwise.
class DialogMixin : public TranslationTypeImpl {
public:
    TranslationType translationType() const override { return TranslationType::translationFade; }

    static QMargins defaultInsets() { return QMargins(60, 56, 60, 56); }
    // Neither side of a dialog panel exceeds the window's shorter side.
    static QSize dialogConstraints(const QWidget* context);

    // The panel of a centred dialog: beige (85 % opaque over a blur of 6 of what lies behind when
    // blur is asked), radius 12, inner padding 12 unless given, within dialogConstraints and the
    // outer insets.
    static DialogPanel* buildDialogContainer(QWidget* child, bool blur = false,
                                             std::optional<QMargins> padding = {}, int radius = 12);
    static QWidget* buildCenterDialog(QWidget* content, std::optional<QMargins> insets = {},
                                      bool blur = false, std::optional<QMargins> padding = {});

    // Null entries are dropped. Dragging the sheet down closes it.
    static QWidget* buildBottomChildrenDialog(const QList<QWidget*>& children,
                                              BottomSheetOptions options = {});
    static QWidget* buildRightColumnDialog(const QList<QWidget*>& children, int topMargin);

    // Close icon, accent title, check mark (runs the action, then closes).
    static QWidget* buildDialogIconTitle(bool confirmEnabled, std::function<void()> confirmAction,
                                         const QString& title);
    // A back button showing the leading view (runs the action, then closes) and a bold title.
    static QWidget* buildDialogBackTitle(std::function<void()> backAction, const QString& title,
                                         QWidget* leading);
    static QWidget* buildDragHandle();

    // Closes the dialog that holds the context, if it is still open.
    static void closeDialogIf(const QWidget* context);

    // Where the panel of a centred dialog stands in an area of the given size. Sizes never go
    // below zero, however narrow the window.
    static QRect centerPanelGeometry(QSize area, QMargins insets, QSize window,
                                     const std::function<int(int width)>& heightForWidth);
    static QRect bottomSheetGeometry(QSize area, int contentHeight);
    static QRect rightColumnGeometry(QSize area, int topMargin);
};

}  // namespace kx
