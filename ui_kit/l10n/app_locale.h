#pragma once

#include <QLocale>
#include <QString>
#include <optional>

namespace kx {

// A locale as the application names it: language, optional script, optional country. An empty
// country is not the same as none: it names the language alone.
struct AppLocale {
    QString languageCode;
    QString scriptCode;
    std::optional<QString> countryCode;

    // "zh_Hans_CN", "en_US", "zh"; the language alone when the country is present but empty.
    QString name() const;
    bool operator==(const AppLocale&) const = default;

    // The platform's idea of a locale, e.g. QLocale::system(). The "C" locale keeps its odd
    // name so that it falls back to the default texts instead of posing as English.
    static AppLocale fromQLocale(const QLocale& locale);
    static AppLocale parse(const QString& name);
};

namespace LocaleNames {
// en-us -> en_US; names shorter than 5 characters or without a separator third or fourth stay.
QString canonicalized(const QString& name);
// The language part: the text before a separator that stands third or fourth, lower-cased; a
// two- or three-letter name is its own. Empty when the name has none.
QString languagePart(const QString& name);
}  // namespace LocaleNames

}  // namespace kx
