#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kx {

// A request the receiver does not support, e.g. an unknown command or data type. The message
// is meant for the user and kept as given.
class NoSupport : public std::exception {
public:
    explicit NoSupport(QString message);

    const QString& message() const { return message_; }
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

}  // namespace kx
