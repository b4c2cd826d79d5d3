#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "device/device_enums.h"

namespace kx {

struct DovVersionBean;
class DeviceModel;
class DovHttpModel;
class SerialDevice;
class TqStatusWriter;
namespace test {
class TqStatusFixture;
}

// Announces changes of the engraver's live status, one signal a value, so screens follow the
// values they show instead of polling.
class TqHelperNotifier : public QObject {
    Q_OBJECT
signals:
    // Any of the values below changed; for observers that show several of them.
    void statusChanged();
    void deviceStateChanged();
    void deviceModeChanged();
    void deviceFreeChanged();
    void deviceNameChanged();
    void temperatureChanged();
    void firmwareVersionChanged();
    void audioHintChanged();
    void macAddressChanged();
    void rs485Changed();
    void sendProgressChanged();
    void currentSerialPortChanged();
    void versionBeanChanged();
    void previewRangeChanged();
};

// An optional or a shared pointer: a value that may be absent, read through * and ->.
template <class T>
concept TqMaybeAbsent = requires(const T& t) {
    *t;
    t.operator->();
    bool(t);
};
template <class T>
concept TqOptional = TqMaybeAbsent<T> && requires(const T& t) {
    t.has_value();
};

// One value of the live status. Anyone may read it as the plain value; only TqStatusWriter
// changes it, and every change is announced by the value's own signal.
template <class T>
class TqStatus {
public:
    using Signal = void (TqHelperNotifier::*)();

    constexpr TqStatus(T initial, Signal changed) : value_(std::move(initial)), changed_(changed) {}
    TqStatus(const TqStatus&) = delete;
    TqStatus& operator=(const TqStatus&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    // The optional and pointer values read like the value itself.
    explicit operator bool() const requires TqMaybeAbsent<T> { return bool(value_); }
    decltype(auto) operator*() const requires TqMaybeAbsent<T> { return *value_; }
    const T& operator->() const requires TqMaybeAbsent<T> { return value_; }
    bool has_value() const requires TqOptional<T> { return value_.has_value(); }
    template <class U>
    auto value_or(U&& fallback) const requires TqOptional<T> {
        return value_.value_or(std::forward<U>(fallback));
    }

    // Not templates, so they win over the standard library's comparisons with an optional, which
    // would otherwise take this value for the optional's content.
    friend bool operator==(const TqStatus& a, const T& b) { return a.value_ == b; }
    friend bool operator!=(const TqStatus& a, const T& b) { return !(a.value_ == b); }
    friend bool operator==(const T& a, const TqStatus& b) { return a == b.value_; }
    friend bool operator!=(const T& a, const TqStatus& b) { return !(a == b.value_); }

private:
    friend class TqStatusWriter;
    T value_;
    Signal changed_;
};

// The engraver's live status, written by the device layer and read by the screens. The frame
// preview owns previewRange, which tells the canvas hint whether its selection may be engraved.
struct TqHelper {
    static inline TqStatus<DeviceState> deviceState{DeviceState::DEVICE_STATE_IDLE,
                                                    &TqHelperNotifier::deviceStateChanged};
    static inline TqStatus<DeviceMode> deviceMode{DeviceMode::DEVICE_MODE_XY,
                                                  &TqHelperNotifier::deviceModeChanged};
    static inline TqStatus<DeviceFree> deviceFree{DeviceFree::DEVICE_FREE_LOCK,
                                                  &TqHelperNotifier::deviceFreeChanged};
    static inline TqStatus<std::optional<QString>> deviceName{std::nullopt,
                                                              &TqHelperNotifier::deviceNameChanged};
    static inline TqStatus<std::optional<int>> temperature{std::nullopt,
                                                           &TqHelperNotifier::temperatureChanged};
    static inline TqStatus<std::optional<QString>> firmwareVersion{std::nullopt,
                                                                   &TqHelperNotifier::firmwareVersionChanged};
    static inline TqStatus<std::optional<bool>> audioHint{std::nullopt, &TqHelperNotifier::audioHintChanged};
    static inline TqStatus<std::optional<QString>> macAddress{std::nullopt,
                                                              &TqHelperNotifier::macAddressChanged};
    static inline TqStatus<std::optional<bool>> rs485{std::nullopt, &TqHelperNotifier::rs485Changed};
    // Percentage of the current job's lines sent, 0 to 100.
    static inline TqStatus<int> sendProgress{0, &TqHelperNotifier::sendProgressChanged};
    // Name of the port of the last successful serial connection.
    static inline TqStatus<std::optional<QString>> currentSerialPort{
        std::nullopt, &TqHelperNotifier::currentSerialPortChanged};
    // The device service's last version response, copied when the device information is sent.
    static inline TqStatus<std::shared_ptr<const DovVersionBean>> versionBean{
        nullptr, &TqHelperNotifier::versionBeanChanged};
    // Whether the frame preview's selection may be engraved.
    static inline TqStatus<PreviewRange> previewRange{PreviewRange::inRange,
                                                      &TqHelperNotifier::previewRangeChanged};

    static TqHelperNotifier& notifier();

    // The frame preview's verdict on its selection; the one value a screen writes.
    static void setPreviewRange(PreviewRange range);
};

// Changes the live status. Only the device layer makes one, so no screen can change what the
// engraver reported; tests reach it through their fixture.
class TqStatusWriter {
public:
    // Observers hear of a change only when the value differs.
    template <class T, class V>
    void set(TqStatus<T>& field, V&& value) const {
        if (field.value_ == value) return;
        field.value_ = std::forward<V>(value);
        TqHelperNotifier& notifier = TqHelper::notifier();
        emit(notifier.*field.changed_)();
        emit notifier.statusChanged();
    }

    // Back to the values of a fresh process.
    void resetDeviceStatus() const;

private:
    TqStatusWriter() = default;
    friend struct TqHelper;
    friend class DeviceModel;
    friend class DovHttpModel;
    friend class SerialDevice;
    friend class test::TqStatusFixture;
};

}  // namespace kx
