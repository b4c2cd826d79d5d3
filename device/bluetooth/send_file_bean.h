#pragma once

#include <QByteArray>

#include "device/device_enums.h"

namespace kx {

// A Bluetooth transport's record of a file transfer; kept for the transports' shape, nothing
// changes it yet.
struct SendFileBean {
    SendStatus status = SendStatus::idle;
    bool started = false;
    QByteArray bytes;
    int sentCount = 0;
    int totalCount = 0;
    int packetCount = 0;
    bool finished = false;
};

}  // namespace kx
