#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace kx {

class Hxc;

// Makes the text fonts drawable by family name. Families that a Debian font package installs are
// used as they are; any other is fetched once from the font service and kept in the file folder,
// so it loads from there on later runs. A family that cannot be had is drawn in the fallback font;
// the records keep its name either way.
class FontFamilyLoader : public QObject {
    Q_OBJECT
public:
    // The setting holding the font service's base address.
    static constexpr const char* kFontServiceUrl = "fontServiceUrl";
    static QString defaultServiceUrl() { return QStringLiteral("https://fonts.googleapis.com"); }
    // The stored base address, else the default.
    static QString serviceUrl();
    // The families the text font dialog offers, in its order.
    static const QStringList& fontFamilies();

    static FontFamilyLoader& instance();
    explicit FontFamilyLoader(QObject* parent = nullptr);
    ~FontFamilyLoader() override;

    // Where fetched fonts are kept; the file folder's "fonts" unless a test gives its own.
    QString cacheFolder() const;
    void setCacheFolder(const QString& folder) { cacheFolder_ = folder; }
    // The cache file of a family: a name made only of safe characters, never a path of its own.
    QString cacheFilePath(const QString& family) const;

    // Installed, or loaded by this loader.
    bool isAvailable(const QString& family) const;
    // Loads the family from the cache or fetches it; true once it can be drawn. A family that
    // failed is not fetched again by build passes until a user asks for it again (retry).
    QFuture<bool> ensureFamily(const QString& family, bool retry = true);
    // Registers every font kept from earlier runs, without the network, so texts of a reopened
    // project are drawn (and measured) in their fonts before any dialog asks for them. Answers how
    // many files loaded. The design page calls it when it opens.
    int loadCachedFamilies();

signals:
    void familyLoaded(const QString& family);

private:
    bool loadFile(const QString& family, const QString& path);
    QFuture<bool> fetch(const QString& family);

    std::unique_ptr<Hxc> http_;
    QString cacheFolder_;
    QHash<QString, QFuture<bool>> pending_;
    QSet<QString> loaded_;
    QSet<QString> failed_;
};

// Fetching runs over TLS only; plain HTTP is accepted for this machine's own loopback address,
// where nothing crosses a network.
bool isAllowedFontUrl(const QUrl& url);

}  // namespace kx
