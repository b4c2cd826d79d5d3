/*
 * Swaps the installed Qt translator for one that fits the new locale. The translator is shared by
 * all delegate objects, and the old one goes before the new file is looked for, so a failed load
 * leaves none from here installed.
 */
#include "ui_kit/l10n/qt_localization_delegate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "foundation/log/l.h"

namespace kx {

namespace {

std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QString& QtLocalizationDelegate::directory() {
    static QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return folder;
}

void QtLocalizationDelegate::load(const AppLocale& locale) const {
    auto& current = installed();
    if (current) QCoreApplication::removeTranslator(current.get());
    current.reset();
    auto next = std::make_unique<QTranslator>();
    // Tries "qtbase_zh_CN", then "qtbase_zh", as the locale's names give them.
    if (!next->load(QLocale(locale.name()), QStringLiteral("qtbase"), QStringLiteral("_"), directory())) {
        L::w(QStringLiteral("Qt's own texts for %1 were not found in %2").arg(locale.name(), directory()));
        return;
    }
    QCoreApplication::installTranslator(next.get());
    // The application does not take ownership; without this the translator would be destroyed when
    // load() returns.
    current = std::move(next);
}

}  // namespace kx
