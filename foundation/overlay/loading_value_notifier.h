/*
 * Holds an optional caption record and announces every store, so a listener can re-read it through
 * value().
 */
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace kx {

struct LoadingInfo {
    std::optional<QString> caption;
};

// The loading overlay's caption source; the overlay follows its changes.
class LoadingValueNotifier : public QObject {
    Q_OBJECT
public:
    explicit LoadingValueNotifier(std::optional<LoadingInfo> value = std::nullopt, QObject* parent = nullptr)
        : QObject(parent), value_(std::move(value)) {}

    const std::optional<LoadingInfo>& value() const { return value_; }
    void setValue(std::optional<LoadingInfo> value) {
        value_ = std::move(value);
        // Sent even when the new value equals the old one; value_ is already replaced, so
        // listeners read the new state.
        emit changed();
    }

signals:
    void changed();

private:
    std::optional<LoadingInfo> value_;
};

}  // namespace kx
