#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "device/device_enums.h"

namespace kx {

// The engraver's command encodings: bytes only, no I/O and no state.
namespace CommandEncoder {

// The bytes of one command. An unknown command fails with NoSupport, a command given too
// few parameters with RException; neither writes anything. The frame preview of the small engraver
// model is traced as G-code, which that model needs in place of M10001.
QByteArray encode(CommandType type, const QList<int>& params = {}, const QString& deviceName = {});

// How long to wait after writing the command before the next one may follow.
int pacingMs(CommandType type);

}  // namespace CommandEncoder

}  // namespace kx
