#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace kx {

// An outlined menu entry with rounded corners whose text takes at most two lines, the second
// cut with an ellipsis.
class SettingsMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsMenuButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A horizontal progress bar with round ends, showing a percentage from 0 to 100.
class LineProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LineProgressBar(QWidget* parent = nullptr);
    int percent() const { return percent_; }
    void setPercent(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent_ = 0;
};

}  // namespace kx
