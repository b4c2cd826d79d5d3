/*
 * Collects the logger's lines for a test by swapping the output hook of the shared L instance and
 * putting the former hook back at the end, so nested captures must end in reverse order.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>

#include "foundation/log/l.h"

namespace kx::test {

// Everything the logger prints while it lives.
class LogCapture {
public:
    LogCapture() : previous_(L::instance().outputHook()) {
        L::instance().setOutputHook([this](const QString& line) { lines << line; });
    }
    ~LogCapture() { L::instance().setOutputHook(previous_); }
    // The installed hook captures this, so the object has to stay at one address.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    bool contains(const QString& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }
    QStringList lines;

private:
    L::OutputHook previous_;
};

}  // namespace kx::test
