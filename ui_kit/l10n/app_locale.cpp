/*
 * Converts between locale names and their language, script and country parts. parse() splits a
 * name and name() joins the parts again, while the LocaleNames helpers work on the raw string by
 * the position of its first separator.
 */
#include "ui_kit/l10n/app_locale.h"

namespace kx {

QString AppLocale::name() const {
    // An empty country drops the script too: "zh" with "Hans" and "" gives "zh".
    if (countryCode && countryCode->isEmpty()) return languageCode;
    QString out = languageCode;
    if (!scriptCode.isEmpty()) out += QLatin1Char('_') + scriptCode;
    if (countryCode) out += QLatin1Char('_') + *countryCode;
    return out;
}

AppLocale AppLocale::fromQLocale(const QLocale& locale) {
    if (locale.language() == QLocale::C) return AppLocale{QStringLiteral("C"), {}, std::nullopt};
    return parse(locale.name());
}

AppLocale AppLocale::parse(const QString& name) {
    const QStringList parts =
        QString(name).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'));
    AppLocale out;
    out.languageCode = parts.value(0);
    // Two parts are read as language and country, three as language, script and country; parts
    // after the third are ignored.
    if (parts.size() == 2) out.countryCode = parts[1];
    if (parts.size() >= 3) {
        out.scriptCode = parts[1];
        out.countryCode = parts[2];
    }
    return out;
}

namespace LocaleNames {

namespace {
bool isSeparator(QChar c) {
    return c == QLatin1Char('-') || c == QLatin1Char('_');
}
}  // namespace

QString canonicalized(const QString& name) {
    // This length check also keeps the reads of name[2] and name[3] in range.
    if (name.size() < 5) return name;
    int cut = -1;
    if (isSeparator(name[2]))
        cut = 2;
    else if (isSeparator(name[3]))
        cut = 3;
    if (cut < 0) return name;
    QString region = name.mid(cut + 1);
    // Only short regions are upper-cased: "en-us" becomes "en_US", but "zh-Hans" becomes
    // "zh_Hans".
    if (region.size() <= 3) region = region.toUpper();
    return name.left(cut) + QLatin1Char('_') + region;
}

QString languagePart(const QString& name) {
    if (name.size() == 2 || name.size() == 3) return name.toLower();
    if (name.size() > 2 && isSeparator(name[2])) return name.left(2).toLower();
    if (name.size() > 3 && isSeparator(name[3])) return name.left(3).toLower();
    return {};
}

}  // namespace LocaleNames

}  // namespace kx
