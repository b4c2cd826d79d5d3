/*
 * Opens a serial port through libserialport, sets its line parameters and hands it over as a
 * connection that reads and writes without blocking. A port is looked up by name, opened,
 * configured and given an event set for incoming data; a failure on the way undoes the earlier
 * steps and returns null with an error text. The connection then owns the port and the event set
 * until closeHandle releases them. Waiting happens in sp_wait, so the reads and writes themselves
 * return at once.
 */
#include "device/lib_serial_port_backend.h"

#include <libserialport.h>
#include <poll.h>

namespace kx {

namespace {

QString lastError(const char* what) {
    char* message = sp_last_error_message();
    const QString text = QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(message ? message : "unknown error"));
    // The library allocated the message; its text has been copied into the QString by now.
    sp_free_error_message(message);
    return text;
}

// Frees the port structure without closing the port, so a port that was opened needs sp_close
// first.
struct PortDeleter {
    void operator()(sp_port* port) const { sp_free_port(port); }
};
using PortPtr = std::unique_ptr<sp_port, PortDeleter>;

class LibSerialPortConnection : public SerialConnection {
public:
    LibSerialPortConnection(QString name, PortPtr port, sp_event_set* events)
        : name_(std::move(name)), port_(std::move(port)), events_(events) {
        // Comes last, once port_ and events_ are set, because waitAndRead uses both.
        startReader();
    }
    // Shutting down here, not in the base destructor, keeps this class's overrides and members
    // usable while it runs.
    ~LibSerialPortConnection() override { shutdown(); }

    QString portName() const override { return name_; }

protected:
    qint64 writeSome(const char* data, qint64 size, QString* error) override {
        const sp_return n = sp_nonblocking_write(port_.get(), data, size_t(size));
        if (n >= 0) return n;
        *error = lastError("write");
        return -1;
    }

    qint64 waitAndRead(char* buffer, qint64 size, int timeoutMs, QString* error) override {
        // A timeout is not an error for sp_wait; the read below then finds nothing and gives 0.
        if (sp_wait(events_, unsigned(timeoutMs)) < 0) {
            *error = lastError("wait");
            return -1;
        }
        const sp_return n = sp_nonblocking_read(port_.get(), buffer, size_t(size));
        if (n > 0) return n;
        if (n == 0) {
            // A pulled cable leaves the port readable with nothing to read: a hang-up.
            int fd = -1;
            pollfd p{};
            if (sp_get_port_handle(port_.get(), &fd) == SP_OK && fd >= 0) {
                p = pollfd{fd, POLLIN, 0};
                // The zero timeout makes poll report the present state without waiting. An idle
                // port shows none of these flags, which tells silence from a lost port.
                if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                    *error = QStringLiteral("port hung up");
                    return -1;
                }
            }
            return 0;
        }
        *error = lastError("read");
        return -1;
    }

    void closeHandle() override {
        // The event set goes first, while the port it watches is still open; the structure itself
        // is freed later with port_.
        sp_free_event_set(events_);
        sp_close(port_.get());
    }

private:
    QString name_;
    PortPtr port_;
    sp_event_set* events_;
};

}  // namespace

QStringList LibSerialPortBackend::listPortNames() {
    QStringList names;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return names;
    // The list ends with a null entry, and the names are copied before it is freed.
    for (int i = 0; ports[i]; ++i) names << QString::fromLocal8Bit(sp_get_port_name(ports[i]));
    sp_free_port_list(ports);
    return names;
}

std::optional<SerialPortInfo> LibSerialPortBackend::portInfo(const QString& name) {
    sp_port* raw = nullptr;
    if (sp_get_port_by_name(name.toLocal8Bit().constData(), &raw) != SP_OK) return std::nullopt;
    PortPtr port(raw);
    SerialPortInfo info{name};
    // Ports of another transport keep the default IDs of SerialPortInfo.
    if (sp_get_port_transport(port.get()) == SP_TRANSPORT_USB) {
        sp_get_port_usb_vid_pid(port.get(), &info.vendorId, &info.productId);
    }
    return info;
}

std::unique_ptr<SerialConnection> LibSerialPortBackend::open(const QString& name, QString* error) {
    sp_port* raw = nullptr;
    if (sp_get_port_by_name(name.toLocal8Bit().constData(), &raw) != SP_OK) {
        *error = lastError("port");
        return nullptr;
    }
    PortPtr port(raw);
    if (sp_open(port.get(), SP_MODE_READ_WRITE) != SP_OK) {
        *error = lastError("open");
        return nullptr;
    }
    // Sets 460800 baud, 8 data bits, no parity, one stop bit and no flow control; the first
    // refused setting ends the chain. The error text is taken before sp_close, which could replace
    // the last system error.
    if (sp_set_baudrate(port.get(), 460800) != SP_OK || sp_set_bits(port.get(), 8) != SP_OK ||
        sp_set_parity(port.get(), SP_PARITY_NONE) != SP_OK || sp_set_stopbits(port.get(), 1) != SP_OK ||
        sp_set_flowcontrol(port.get(), SP_FLOWCONTROL_NONE) != SP_OK) {
        *error = lastError("configure");
        sp_close(port.get());
        return nullptr;
    }
    sp_event_set* events = nullptr;
    if (sp_new_event_set(&events) != SP_OK ||
        sp_add_port_events(events, port.get(), SP_EVENT_RX_READY) != SP_OK) {
        *error = lastError("events");
        // Null when creating the set failed, set when adding the port to it failed.
        if (events) sp_free_event_set(events);
        sp_close(port.get());
        return nullptr;
    }
    return std::make_unique<LibSerialPortConnection>(name, std::move(port), events);
}

}  // namespace kx
