#pragma once

#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/dialog/dialog_mixin.h"
#include "ui_kit/keyboard/number_keyboard_editor.h"

namespace kx {

class DialogPageRoute;

// The on-screen numeric keypad. It closes with a number within the range (qint64 for whole
// numbers, double for decimals) or with nothing.
class NumberKeyboardDialog : public QWidget, public DialogMixin {
    Q_OBJECT
public:
    struct Config {
        NumberKeyboardEditor::Config editor;
        std::optional<QString> hintText;
        bool enablePop = true;
    };

    explicit NumberKeyboardDialog(Config config, QWidget* parent = nullptr);

    // Opens the keypad over the context's window; onResult gets the number or an invalid value.
    static DialogPageRoute* show(QWidget* context, Config config,
                                 std::function<void(const QVariant&)> onResult,
                                 std::optional<TranslationType> type = std::nullopt,
                                 bool barrierDismissible = true);
    // The cue played when done refuses an entry; tests and platforms may replace it.
    static std::function<void()>& refusedFeedback();

    NumberKeyboardEditor& editor() { return editor_; }
    // The key with the label ("1", ".", "±", "done", "backspace", "packUp"); null when absent.
    QWidget* key(const QString& name) const;
    QString entryText() const { return entry_->text(); }
    QString rangeLabelText() const { return range_->text(); }
    // Taps the key as a user would.
    void press(const QString& label, NumberKeyboardType kind);
    void pressDone();
    void pressPackUp();
    void tapValueRow();

private:
    QWidget* buildKeypad();
    QWidget* createNumberButton(const QString& label, NumberKeyboardType kind, QWidget* content = nullptr);
    void refresh();
    void close(const QVariant& result);

    Config config_;
    NumberKeyboardEditor editor_;
    QLabel* entry_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* range_ = nullptr;
    QHash<QString, QWidget*> keys_;
};

}  // namespace kx
