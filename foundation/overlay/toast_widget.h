#pragma once

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QWidget>
#include <optional>

namespace kx {

// The toast bubble: the message on a rounded background, text white on the default dark
// background and dark on a light one. It ignores pointer input.
class ToastWidget : public QWidget {
    Q_OBJECT
public:
    // On a light background the text takes the theme's window-text colour when a theme is given.
    // Space kept free under toasts, over the window's bottom inset.
    static constexpr int bottomPadding = 48;
    static constexpr double cornerRadius = 12;

    ToastWidget(QWidget* message, std::optional<QColor> backgroundColor = std::nullopt,
                std::optional<double> blurSigma = std::nullopt,
                std::optional<double> elevation = std::nullopt, QMargins margin = QMargins(16, 16, 16, 16),
                QMargins padding = QMargins(16, 16, 16, 16), QWidget* parent = nullptr,
                const std::optional<QPalette>& theme = std::nullopt);

    QColor backgroundColor() const;
    QColor foregroundColor() const { return foreground_; }
    std::optional<double> blurSigma() const { return blurSigma_; }
    // The bubble inside the widget's margins.
    QRect bubbleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> background_;
    std::optional<double> blurSigma_;
    std::optional<double> elevation_;
    QMargins margin_;
    QColor foreground_;
};

}  // namespace kx
