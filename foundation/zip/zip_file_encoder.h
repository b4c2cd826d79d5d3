#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <list>

struct zip;

namespace kx {

// Writes one zip archive with libzip. Entry names are relative paths and unique within the archive:
// a name that is already taken gets a number before its extension, so adding never fails on a
// duplicate. Every add method answers the entry name it used. Failures throw `ZipException`; an
// encoder that is destroyed without `close` leaves no archive behind.
class ZipFileEncoder {
public:
    ZipFileEncoder() = default;
    ZipFileEncoder(const ZipFileEncoder&) = delete;
    ZipFileEncoder& operator=(const ZipFileEncoder&) = delete;
    ~ZipFileEncoder();

    // Starts a new archive at the path (replacing an older file there once closed); entries made
    // from bytes and folders carry `modified` as their time.
    void create(const QString& zipPath, const QDateTime& modified = QDateTime::currentDateTime());

    // A file under its own name, or under `entryName` when given. Its bytes are copied unchanged.
    QString addFile(const QString& filePath, const QString& entryName = {});
    // A folder and everything below it under the folder's name (or `entryName`); symbolic links
    // are left out so the walk cannot leave the folder or run in circles.
    QString addDirectory(const QString& dirPath, const QString& entryName = {});
    QString addBytes(const QString& entryName, const QByteArray& bytes);

    bool hasEntry(const QString& entryName) const { return names_.contains(entryName); }
    bool isOpen() const { return zip_ != nullptr; }
    QString path() const { return path_; }

    // Writes the archive out; the file appears complete or not at all.
    void close();

private:
    void requireOpen() const;
    QString claimName(const QString& wanted);
    QString addFolderEntry(const QString& wantedName);
    void addDirectoryContent(const QString& dirPath, const QString& prefix);
    [[noreturn]] void fail(const QString& what) const;

    zip* zip_ = nullptr;
    QString path_;
    QDateTime modified_;
    QSet<QString> names_;
    std::list<QByteArray> buffers_;
};

namespace ZipFileEncoderEx {

// Adds an entry of that name holding the text as UTF-8.
QString writeString(ZipFileEncoder& encoder, const QString& text, const QString& entryName);

}  // namespace ZipFileEncoderEx

}  // namespace kx
