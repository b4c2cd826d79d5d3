/*
 * Makes a font family drawable by trying the nearest source first: fonts already installed or
 * loaded, then the cache folder, then the font service. ensureFamily walks that order and hands
 * the last step to fetch, which asks for a style sheet, takes the first font address from it and
 * downloads that file into the cache. Cached and fresh files alike are registered through
 * loadFile, which also announces the family. The sets of loaded and failed families and the table
 * of running fetches steer later calls, and the network continuations use the loader as their
 * context, so they run on its thread.
 */
#include "design/editing/font_family_loader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHostAddress>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "foundation/log/l.h"
#include "foundation/net/hxc.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/util/file_folders.h"

namespace kx {

namespace {

// Debian names some packaged families differently from the name a record carries.
const QHash<QString, QString>& packagedAliases() {
    // The key is the name a record carries, the value the name the installed package registers.
    // Both the constructor and isAvailable read this table, so a new pair takes effect in both.
    static const QHash<QString, QString> aliases{
        {QStringLiteral("Noto Sans SC"), QStringLiteral("Noto Sans CJK SC")},
    };
    return aliases;
}

// Lets ensureFamily answer with a future even where the result is known at once.
QFuture<bool> readyBool(bool value) {
    return QtFuture::makeReadyFuture(value);
}

// The first font address in the service's style sheet, resolved against the sheet's own address.
QUrl fontUrlFromCss(const QString& css, const QUrl& cssUrl) {
    static const QRegularExpression url(QStringLiteral(R"(url\(\s*['"]?([^'")\s]+)['"]?\s*\))"));
    const QRegularExpressionMatch match = url.match(css);
    // The empty address returned here is not valid, so isAllowedFontUrl refuses it and fetch needs
    // no separate test for a sheet without a font.
    if (!match.hasMatch()) return {};
    return cssUrl.resolved(QUrl(match.captured(1)));
}

}  // namespace

bool isAllowedFontUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    const QHostAddress host(url.host());
    return url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
}

QString FontFamilyLoader::serviceUrl() {
    // A setting stored as an empty string counts as not set.
    const QString stored = qvsGet<QString>(QString::fromLatin1(kFontServiceUrl), QString());
    return stored.isEmpty() ? defaultServiceUrl() : stored;
}

const QStringList& FontFamilyLoader::fontFamilies() {
    static const QStringList families{
        QStringLiteral("Lato"),
        QStringLiteral("Noto Sans SC"),
        QStringLiteral("Ma Shan Zheng"),
        QStringLiteral("ZCOOL KuaiLe"),
        QStringLiteral("Zen Maru Gothic"),
        QStringLiteral("Zen Kurenaido"),
        QStringLiteral("Klee One"),
        QStringLiteral("Yusei Magic"),
        QStringLiteral("DotGothic16"),
        QStringLiteral("Sail"),
        QStringLiteral("Ranga"),
        QStringLiteral("Indie Flower"),
        QStringLiteral("Kirang Haerang"),
        QStringLiteral("Parisienne"),
        QStringLiteral("Sacramento"),
        QStringLiteral("Dancing Script"),
        QStringLiteral("Great Vibes"),
        QStringLiteral("Pacifico"),
        QStringLiteral("Paytone One"),
        QStringLiteral("Monoton"),
        QStringLiteral("Bowlby One SC"),
        QStringLiteral("Fredericka the Great"),
        QStringLiteral("Libre Barcode 128"),
    };
    return families;
}

// The first call must come after the application object exists, because that object becomes the
// loader's parent and deletes it at the end. The reference must not be used after that.
FontFamilyLoader& FontFamilyLoader::instance() {
    static auto* loader = new FontFamilyLoader(QCoreApplication::instance());
    return *loader;
}

FontFamilyLoader::FontFamilyLoader(QObject* parent) : QObject(parent), http_(std::make_unique<Hxc>()) {
    // The substitution is set only when the record's name is missing and the packaged one is
    // present, so a family installed under its own name is never redirected.
    for (auto it = packagedAliases().begin(); it != packagedAliases().end(); ++it) {
        if (!QFontDatabase::hasFamily(it.key()) && QFontDatabase::hasFamily(it.value()))
            QFont::insertSubstitution(it.key(), it.value());
    }
}

// Defined here because the header only declares Hxc, and the unique_ptr needs the complete type to
// delete it.
FontFamilyLoader::~FontFamilyLoader() = default;

QString FontFamilyLoader::cacheFolder() const {
    return cacheFolder_.isEmpty() ? fileFolder(QStringLiteral("fonts")) : cacheFolder_;
}

QString FontFamilyLoader::cacheFilePath(const QString& family) const {
    // The name comes from records, which come from files: it must never steer the path.
    QString safe;
    // Everything but ASCII letters and digits becomes an underscore: "Klee One" gives "Klee_One",
    // and dots or slashes cannot survive.
    for (const QChar c : family) safe += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QLatin1Char('_');
    // Different names can become the same safe text, as "A B" and "A-B" both give "A_B". The
    // digest is taken from the untouched name and keeps their files apart.
    const QByteArray digest =
        QCryptographicHash::hash(family.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    // With the text cut to 64 characters, a file name has at most 64 + 1 + 8 + 4 = 77 characters.
    return QDir(cacheFolder())
        .filePath(safe.left(64) + QLatin1Char('-') + QString::fromLatin1(digest) + QStringLiteral(".ttf"));
}

bool FontFamilyLoader::isAvailable(const QString& family) const {
    if (family.isEmpty()) return false;
    if (loaded_.contains(family) || QFontDatabase::hasFamily(family)) return true;
    const QString alias = packagedAliases().value(family);
    return !alias.isEmpty() && QFontDatabase::hasFamily(alias);
}

// A cache file name cannot be turned back into a family name, so the names come from the font
// itself. A file that does not load is skipped and left in place; ensureFamily removes it when its
// family is asked for.
int FontFamilyLoader::loadCachedFamilies() {
    int loaded = 0;
    const QFileInfoList files = QDir(cacheFolder()).entryInfoList({QStringLiteral("*.ttf")}, QDir::Files);
    for (const QFileInfo& file : files) {
        const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
        if (id < 0) continue;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) loaded_.insert(family);
        ++loaded;
    }
    return loaded;
}

bool FontFamilyLoader::loadFile(const QString& family, const QString& path) {
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    // A file may name its family a little differently; the record's name must still find it.
    if (!families.contains(family)) QFont::insertSubstitution(family, families.first());
    // The sets are updated before the signal, so a listener that asks isAvailable already gets
    // true.
    loaded_.insert(family);
    failed_.remove(family);
    emit familyLoaded(family);
    return true;
}

QFuture<bool> FontFamilyLoader::ensureFamily(const QString& family, bool retry) {
    if (isAvailable(family)) return readyBool(true);
    if (family.isEmpty()) return readyBool(false);
    // Callers that ask while a fetch is running share its future, so one download serves them all.
    if (auto it = pending_.find(family); it != pending_.end()) return *it;
    if (!retry && failed_.contains(family)) return readyBool(false);
    const QString cached = cacheFilePath(family);
    // The cache is looked at even here, after loadCachedFamilies may have run, because a file can
    // name its family differently from the record; loadFile then adds the substitution.
    if (QFile::exists(cached)) {
        if (loadFile(family, cached)) return readyBool(true);
        // A damaged cache file is fetched anew.
        QFile::remove(cached);
    }
    QFuture<bool> future = fetch(family);
    pending_.insert(family, future);
    return future;
}

QFuture<bool> FontFamilyLoader::fetch(const QString& family) {
    // QPromise can be moved but not copied, while the closure below is copied into several
    // continuations, so they share one promise.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    // The outcomes of a fetch end in this closure. The failure is noted before the promise
    // finishes, so whoever reacts to the future finds the sets up to date.
    const auto done = [this, promise, family](bool ok, const QString& why) {
        pending_.remove(family);
        if (!ok) {
            failed_.insert(family);
            L::w(QStringLiteral("字体获取失败[%1]: %2").arg(family, why));
        }
        promise->addResult(ok);
        promise->finish();
    };

    QUrl cssUrl(serviceUrl());
    cssUrl.setPath(cssUrl.path() + QStringLiteral("/css2"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("family"), QString(family).replace(QLatin1Char(' '), QLatin1Char('+')));
    cssUrl.setQuery(query);
    if (!isAllowedFontUrl(cssUrl)) {
        done(false, QStringLiteral("the font service address is not https: ") + cssUrl.toString());
        return future;
    }
    http_->get(cssUrl.toString(QUrl::FullyEncoded), ResponseType::plain)
        .then(this,
              [this, family, done](const HxcResponse& response) {
                  const QUrl fontUrl = fontUrlFromCss(response.text(), response.realUri);
                  // The sheet decides where the font comes from, so its address has to pass the
                  // same rule as the service's own.
                  if (!isAllowedFontUrl(fontUrl)) {
                      done(false, QStringLiteral("no usable font address in the answer"));
                      return;
                  }
                  QDir().mkpath(cacheFolder());
                  const QString path = cacheFilePath(family);
                  // This inner chain is not returned to the outer one, so the outer onFailed does
                  // not see its errors and it needs a handler of its own.
                  http_->download(fontUrl.toString(QUrl::FullyEncoded), path)
                      .then(this,
                            [this, family, path, done](const HxcResponse&) {
                                if (loadFile(family, path)) {
                                    done(true, {});
                                } else {
                                    // Left in place, the file would be taken for a cached font by
                                    // the next call.
                                    QFile::remove(path);
                                    done(false, QStringLiteral("the answer is no font"));
                                }
                            })
                      .onFailed(this, [done](const std::exception& error) {
                          done(false, QString::fromUtf8(error.what()));
                      });
              })
        .onFailed(this,
                  [done](const std::exception& error) { done(false, QString::fromUtf8(error.what())); });
    return future;
}

}  // namespace kx
