#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kx {

// Holds the text of one input; several views may show it.
class TextEditingController : public QObject {
    Q_OBJECT
public:
    explicit TextEditingController(const QString& text = {}, QObject* parent = nullptr)
        : QObject(parent), text_(text) {}
    QString text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        emit textChanged(text_);
    }

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};

// Whether an input has the keyboard focus; the field showing it keeps the two in step.
class FocusNode : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool hasFocus() const { return focus_; }
    void setHasFocus(bool focus) {
        if (focus == focus_) return;
        focus_ = focus;
        emit focusChanged(focus_);
    }
    void requestFocus() { setHasFocus(true); }
    void unfocus() { setHasFocus(false); }

signals:
    void focusChanged(bool focus);

private:
    bool focus_ = false;
};

// The configuration and handle of one text input. Its controller and focus node belong to the
// caller and outlive the field that shows them.
class TextFieldConfig {
public:
    struct Options {
        std::shared_ptr<TextEditingController> controller;
        std::shared_ptr<FocusNode> focusNode;
        std::optional<QString> hintText;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
    };

    explicit TextFieldConfig(const QString& text = {}, Options options = {});

    QString text() const { return controller->text(); }
    // Sets the shown field's text as if typed; nothing while no field shows this configuration.
    void updateValue(const QString& text) const {
        if (valueUpdateHook) valueUpdateHook(text);
    }

    std::shared_ptr<TextEditingController> controller;
    std::shared_ptr<FocusNode> focusNode;
    std::optional<QString> hintText;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    // Set by the field that currently shows this configuration.
    std::function<void(const QString&)> valueUpdateHook;
};

}  // namespace kx
