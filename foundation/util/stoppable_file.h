#pragma once

#include <QFile>

#include "foundation/startup/program_end.h"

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

}  // namespace kx
