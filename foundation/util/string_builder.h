#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace kx {

class StringBuilder {
public:
    void write(const QString& text) { buffer_ += text; }
    StringBuilder& append(const QString& text, const std::optional<QString>& second = std::nullopt,
                          const std::optional<QString>& third = std::nullopt);
    void appendLine(const QString& text) { buffer_ += text + QLatin1Char('\n'); }
    // Cuts the text at "\n" and appends the pieces with "\n" after every piece but the last.
    void appendAll(const QString& text);
    QString toString() const { return buffer_; }

private:
    QString buffer_;
};

QString stringBuilder(const std::function<void(StringBuilder&)>& action);

}  // namespace kx
