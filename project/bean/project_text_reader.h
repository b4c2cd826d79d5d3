#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "project/bean/element_bean.h"
#include "project/bean/project_bean.h"

namespace kx {

// Reads a project file's text: the project record, then the element records its `data` holds as JSON
// text inside it. A large design's file holds hundreds of MB, nearly all of it that one string, so the
// text is decoded by the fast decoder (bean_dom.h), in place where the file's buffer has the decoder's
// padding after it, and the records' string is decoded from where the first decode unescaped it, a
// piece of some MB at a time, never made UTF-16 on the way. Values and errors are those of
// ProjectBean::fromJson(BeanJson::parse(text)) and BeanJson::listFromJsonText(data): a text the fast
// readers do not take is read again by those.
//
// A file that is nearly all its records' text is decoded around it: that string is unescaped a piece
// at a time, and the rest of the file decoded with a stand-in for it. The program's end is checked
// between the pieces of both texts, and the records are made checking it every run (ReadStopped).
class ProjectTextReader {
public:
    ProjectTextReader();
    ~ProjectTextReader();
    ProjectTextReader(const ProjectTextReader&) = delete;
    ProjectTextReader& operator=(const ProjectTextReader&) = delete;

    // Whether the project record comes with its records' text in `data`, or without it, for a reader
    // that asks recordsText() only when it needs the text.
    enum class RecordsText { within, apart };
    // The project record. Decoded in place when `text` has room for the decoder's padding past its
    // end (readAllStoppable leaves it), else from a copy. Throws BeanJsonError.
    ProjectBean readProject(const QByteArray& text, RecordsText records = RecordsText::within);
    // Whether the project readProject read last holds records' text.
    bool hasRecordsText() const;
    // That text, none without; made afresh from the decoded file on each call.
    std::optional<QString> recordsText() const;
    // The records of the project readProject read last: an empty list without `data`. Throws
    // BeanJsonError naming "data".
    QList<ElementBean> readRecords();

    // Test seam: the records' texts this reader made into a QString on this thread.
    static quint64 recordsTextsMadeOnThisThread();
    // About how many bytes of a long text are decoded at a time (8 MB), and how long the file's one
    // string must be to be unescaped apart; tests take less.
    static std::size_t& pieceBytes();
    // Test seam: called on the reading thread as each piece of a long text has been decoded (the file's
    // records' string, then the records), with its size in bytes, before the program's end is checked.
    static std::function<void(std::size_t bytes)>& pieceHook();

private:
    struct Decoded;
    // The project read around its one long string, when that is the records' text; none otherwise.
    static std::optional<ProjectBean> readAroundLongString(std::string_view text, Decoded& decoded,
                                                           RecordsText recordsText);
    std::unique_ptr<Decoded> decoded_;
    // The records' text when the project was read by the general decoder.
    std::optional<QString> slowRecords_;
};

}  // namespace kx
