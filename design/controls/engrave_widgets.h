#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kx {

// Small drawn parts shared by the engraving, finished and exception screens.
namespace EngraveWidgets {

inline constexpr QRgb kWarningRed = 0xFFE53935u;
inline constexpr QRgb kTextGrey = 0xFF333333u;

enum class Glyph { back, pause, play, repeat, stop, book, ruler, alarm, warning };

// A glyph drawn in the colour, size × size.
QWidget* glyph(Glyph kind, int size = 22, QColor color = QColor(kTextGrey));
QWidget* label(const QString& text, int pixelSize = 14, QColor color = QColor(kTextGrey), bool bold = false);
// A centred title row: the back glyph with its text at the left, the title in the middle.
QWidget* titleRow(const QString& backText, const QString& title, std::function<void()> onBack);
// A glyph above its caption; highlighted in the accent colour.
QWidget* iconButton(Glyph kind, const QString& caption, bool highlighted, std::function<void()> onTap);
// A full-width filled button.
QWidget* primaryButton(const QString& text, std::function<void()> onTap);

struct Segment {
    QString label;
    int value;
    bool enabled = true;
};
// One row of choices, the selected one filled.
QWidget* segmentRow(const QList<Segment>& segments, int selected, std::function<void(int)> onSelect);

}  // namespace EngraveWidgets

// A line progress indicator with its percentage.
class EngraveProgressBar : public QWidget {
public:
    explicit EngraveProgressBar(int percent, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent_;
};

// Bars that swell one after another while the job file is written.
class EngraveWaveLoading : public QWidget {
public:
    explicit EngraveWaveLoading(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int frame_ = 0;
};

}  // namespace kx
