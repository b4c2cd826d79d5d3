#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui_kit/input/text_field_config.h"

class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QLabel;

namespace kx {

enum class InputBorderType { underline, outline };
QString toString(InputBorderType type);

enum class TextInputType { text, multiline, number, numberDecimal };

// Rewrites a change before it lands: given the old and the new text, answers the text to keep.
using TextInputFormatter = std::function<QString(const QString& oldValue, const QString& newValue)>;

// How a border is drawn: its kind, colour and corner radius.
struct InputBorder {
    InputBorderType type = InputBorderType::underline;
    QColor color;
    double radius = 0;
};

struct SingleInputOptions {
    double radius = 4;
    std::optional<QString> hintText;
    std::optional<QString> suffixText;
    QMargins contentPadding{8, 6, 8, 6};
    std::optional<TextInputType> keyboardType;
    std::vector<TextInputFormatter> inputFormatters;
    std::optional<double> fontSize;
    Qt::Alignment textAlign = Qt::AlignLeft;
    std::optional<int> maxLength;
    int maxLines = 1;
    InputBorderType borderType = InputBorderType::underline;
    std::optional<InputBorder> border;
    std::optional<InputBorder> focusedBorder;
};

// One text input over a TextFieldConfig, with a clear button while it has the focus and text.
class SingleInputWidget : public QWidget {
    Q_OBJECT
public:
    SingleInputWidget(std::shared_ptr<TextFieldConfig> config, SingleInputOptions options = {},
                      QWidget* parent = nullptr);
    ~SingleInputWidget() override;

    // Shows another configuration: the hook and focus follow it.
    void setConfig(std::shared_ptr<TextFieldConfig> config);
    const std::shared_ptr<TextFieldConfig>& config() const { return config_; }

    TextInputType keyboardType() const;
    bool isClearButtonShown() const;
    QToolButton* clearButton() const { return clear_; }
    QWidget* editor() const;
    QString hintText() const;
    // Keeps the one-line field at least wide enough for the widest of the sample, its text and
    // its hint, with the clear button and the suffix at their own size beside it: a layout short
    // of room then scrolls or grows instead of scrolling the number out of the field.
    void keepTextRoom(const QString& widestSample);
    // The border the field is drawn with now.
    InputBorder currentBorder() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFieldValue(const QString& text);
    void handleChange(const QString& text);
    void attach();
    void detach();
    void refresh();
    void updateTextRoom();
    QString editorText() const;
    void setEditorText(const QString& text);

    std::shared_ptr<TextFieldConfig> config_;
    SingleInputOptions options_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    QToolButton* clear_ = nullptr;
    QLabel* suffix_ = nullptr;
    QString lastText_;
    std::optional<QString> textRoomSample_;
    bool applying_ = false;
    QMetaObject::Connection focusConnection_;
    QMetaObject::Connection controllerConnection_;
};

}  // namespace kx
