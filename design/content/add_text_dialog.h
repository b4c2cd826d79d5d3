#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "project/bean/element_kind.h"
#include "ui_kit/dialog/dialog_mixin.h"

namespace kx {

class CanvasDelegate;
class DialogPageRoute;
class SingleInputWidget;
class TextFieldConfig;

// Asks for a text and what it becomes: plain text, a QR code or a barcode.
// Given a kind it edits an element of that kind, which cannot change its kind. Confirmed texts are
// kept as a history of the last ten.
class AddTextDialog : public QWidget, public DialogMixin {
    Q_OBJECT
public:
    static constexpr const char* kHistoryKey = "textInputHistory";

    using ResultCallback = std::function<void(const QVariantMap&)>;

    AddTextDialog(CanvasDelegate& canvasDelegate, std::optional<int> kind, std::optional<QString> text,
                  ResultCallback onResult, QWidget* parent = nullptr);
    ~AddTextDialog() override;

    // Shows the dialog over the context's window.
    static DialogPageRoute* show(QWidget* context, CanvasDelegate& canvasDelegate, std::optional<int> kind,
                                 std::optional<QString> text, ResultCallback onResult);

    int kind() const { return kind_; }
    bool isForceType() const { return forceType_; }
    QString text() const;
    QWidget* confirmButton() const;
    QWidget* editor() const;
    // The three kind segments, in the order text, QR code, barcode.
    QList<QWidget*> segments() const { return segments_; }
    // The history chips: the chip itself and its clear icon.
    struct Chip {
        QWidget* chip;
        QWidget* clear;
        QString text;
    };
    QList<Chip> chips() const { return chips_; }

    // What the confirm button does before the dialog closes.
    void confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setKind(int kind);
    void buildSegments();
    void buildChips();
    void onTextChanged(const QString& text);

    QPointer<CanvasDelegate> canvasDelegate_;
    int kind_ = ElementKind::text;
    bool forceType_ = false;
    bool fieldFocused_ = false;
    ResultCallback onResult_;
    std::shared_ptr<TextFieldConfig> textFieldConfig_;
    SingleInputWidget* input_ = nullptr;
    QWidget* titleRow_ = nullptr;
    QWidget* segmentRow_ = nullptr;
    QWidget* chipHolder_ = nullptr;
    QList<QWidget*> segments_;
    QList<Chip> chips_;
};

}  // namespace kx
