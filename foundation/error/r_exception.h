#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kx {

// Base of the library's own exceptions; the message is optional.
class RException : public std::exception {
public:
    RException() = default;
    explicit RException(QString message);

    const QString& message() const { return message_; }
    bool hasMessage() const { return !message_.isEmpty(); }

    // Type name, then ": " and the message when there is one.
    virtual QString toString() const;
    const char* what() const noexcept override;

protected:
    virtual QString typeName() const { return QStringLiteral("RException"); }

private:
    QString message_;
    mutable std::string what_;
};

}  // namespace kx
