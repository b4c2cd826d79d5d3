#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QObject>

class QWidget;

namespace kx {

// A text colour and size, applied over the surrounding font.
struct TextStyle {
    QColor color;
    double fontSize = 14;

    QFont font(QFont base = QFont()) const {
        base.setPixelSize(int(fontSize));
        return base;
    }
};

// The application's fixed look for titles and buttons.
struct GlobalTheme {
    TextStyle textTitleStyle{QColor(0xFF785900u), 16};
    TextStyle textSubTitleStyle{QColor(0xFF6B5D3Fu), 14};
    QMargins buttonPadding{12, 8, 12, 8};

    // The theme of the nearest GlobalThemeScope above the widget, else the configuration's.
    static const GlobalTheme& of(const QWidget* context);
};

// Gives a theme to the widget it is attached to and everything below.
class GlobalThemeScope : public QObject {
    Q_OBJECT
public:
    GlobalThemeScope(QWidget* owner, GlobalTheme theme);
    const GlobalTheme& theme() const { return theme_; }

private:
    GlobalTheme theme_;
};

// Asset keys of the state pictures.
inline constexpr const char* libAssetsStateNoDataKey = "assets/png/state_no_data.png";
inline constexpr const char* libAssetsStateLoadErrorKey = "assets/png/state_load_error.png";

}  // namespace kx
