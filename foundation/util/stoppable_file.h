#pragma once

#include <QFile>
#include <algorithm>

#include "foundation/startup/program_end.h"
#include "foundation/util/huge_pages.h"

namespace kx {

// A file whose reads fail once the program's end is raised (see ProgramEnd). A decoder that cannot
// be asked to stop, QImageReader above all, reads from it and so gives up within one buffer instead
// of decoding the rest of a large picture; the caller then throws ReadStopped rather than taking
// what came out as the picture.
class StoppableFile : public QFile {
public:
    using QFile::QFile;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (ProgramEnd::raised()) return -1;
        return QFile::readData(data, maxSize);
    }
};

// The whole of an open file, read a few MB at a time: a read of hundreds of MB that the program's
// end stops throws ReadStopped within one piece. The caller checks the file's error afterwards.
inline QByteArray readAllStoppable(QFileDevice& file) {
    constexpr qint64 kPiece = qint64(4) << 20;
    QByteArray all;
    all.reserve(qsizetype(std::max<qint64>(file.size(), 0) + kPiece));
    HugePages::advise(all.data(), std::size_t(all.capacity()));
    for (;;) {
        ProgramEnd::checkStop();
        const qsizetype at = all.size();
        all.resize(at + kPiece);
        const qint64 read = file.read(all.data() + at, kPiece);
        all.resize(at + std::max<qint64>(read, 0));
        if (read <= 0) return all;
    }
}

}  // namespace kx
