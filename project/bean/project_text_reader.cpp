#include "project/bean/project_text_reader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/startup/program_end.h"
#include "foundation/util/huge_pages.h"
#include "project/bean/bean_dom.h"
#include "project/bean/bean_json.h"
#include "project/bean/record_runs.h"

namespace kx {

// A text too deep for the fast decoder goes to the general one, which must refuse it as well.
static_assert(simdjson::DEFAULT_MAX_DEPTH == BeanJson::kMaxJsonDepth);

namespace {

using simdjson::dom::element;
using simdjson::dom::parser;

// The last value of `key` in an object, as the general decoder keeps a repeated key's last value.
std::optional<element> lastValue(const element& value, std::string_view key) {
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    std::optional<element> found;
    for (const simdjson::dom::key_value_pair field : object)
        if (field.key == key) found = field.value;
    return found;
}

thread_local quint64 recordsTextsMade = 0;

// How many records a task of the pool reads at a time.
constexpr qsizetype kRunRecords = 256;

// Where the records' text is cut into pieces: between two records as a save lays them out. A raw line
// break never stands inside a JSON string, and a record's own values are indented deeper, so in such
// a text this is only ever found between records; in another text a cut elsewhere makes a piece that
// does not decode, and the text is then read whole.
constexpr std::string_view kBetweenRecords = "},\n  {";

// The records' text in pieces, each decoded as a list of its own from a buffer of the decoder's
// padding (the library's padded input): together they hold the list the whole text holds. Each
// piece decodes only where the whole does (its first byte is outside any string, as the whole text
// reads), so when every piece is a list, the whole text is their items in order.
class RecordPieces {
public:
    explicit RecordPieces(std::string_view text) : text_(text) {}

    enum class Piece { decoded, refused, end };
    // The next piece decoded by `decoder`, its items in `items` until the next call.
    Piece next(parser& decoder, simdjson::dom::array& items) {
        if (at_ == std::string_view::npos) return Piece::end;
        const bool first = at_ == 0;
        const std::size_t previous = at_;
        std::size_t cut = std::string_view::npos;
        const std::size_t pieceBytes = ProjectTextReader::pieceBytes();
        if (text_.size() - at_ > pieceBytes) cut = text_.find(kBetweenRecords, at_ + pieceBytes);
        // A piece holds whole records: the first keeps the text's opening bracket, the last its
        // closing one, and the others get theirs.
        const std::size_t end = cut == std::string_view::npos ? text_.size() : cut + 1;
        buffer_.clear();
        if (!first) buffer_.push_back('[');
        buffer_.append(text_.substr(at_, end - at_));
        if (cut != std::string_view::npos) buffer_.push_back(']');
        const std::size_t size = buffer_.size();
        buffer_.resize(size + simdjson::SIMDJSON_PADDING);
        at_ = cut == std::string_view::npos ? std::string_view::npos : cut + 2;
        lastSize_ = end - previous;
        read_ = end;
        const auto root = decoder.parse(simdjson::padded_string_view(buffer_.data(), size, buffer_.size()));
        return root.get_array().get(items) == simdjson::SUCCESS ? Piece::decoded : Piece::refused;
    }

    // How many bytes of the text the pieces so far held, and the last one.
    std::size_t read() const { return read_; }
    std::size_t lastSize() const { return lastSize_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t read_ = 0;
    std::size_t lastSize_ = 0;
    std::string buffer_;
};

}  // namespace

struct ProjectTextReader::Decoded {
    parser project;
    // The records' text, unescaped inside `project`'s document; empty without records.
    std::string_view records;
    bool hasRecords = false;
};

ProjectTextReader::ProjectTextReader() = default;

ProjectTextReader::~ProjectTextReader() = default;

quint64 ProjectTextReader::recordsTextsMadeOnThisThread() {
    return recordsTextsMade;
}

std::size_t& ProjectTextReader::pieceBytes() {
    // A large design's records are hundreds of MB, which one decode would take seconds over without
    // a look at the program's end; a piece takes some ms.
    static std::size_t bytes = std::size_t(8) << 20;
    return bytes;
}

std::function<void(std::size_t)>& ProjectTextReader::pieceHook() {
    static std::function<void(std::size_t)> hook;
    return hook;
}

ProjectBean ProjectTextReader::readProject(const QByteArray& text, RecordsText recordsText) {
    decoded_.reset();
    slowRecords_.reset();
    auto decoded = std::make_unique<Decoded>();
    ProgramEnd::checkStop();
    ++BeanJson::parseCounts().texts;
    const auto size = std::size_t(text.size());
    // What the array holds after the text's end (capacity() would count room before its start too).
    // data_ptr() only reads here; Qt 6.4 offers it on a non-const array alone, and it never detaches.
    const qsizetype freeAtEnd = const_cast<QByteArray&>(text).data_ptr().freeSpaceAtEnd();
    const std::size_t room = size + std::size_t(std::max<qsizetype>(freeAtEnd, 0));
    const bool inPlace = room >= size + simdjson::SIMDJSON_PADDING;
    if (!inPlace) ++BeanJson::parseCounts().copied;
    simdjson::simdjson_result<element> root =
        inPlace ? decoded->project.parse(simdjson::padded_string_view(text.constData(), size, room))
                : decoded->project.parse(simdjson::padded_string(text.constData(), size));
    ProgramEnd::checkStop();
    if (root.error() == simdjson::SUCCESS) {
        try {
            const BeanField::DomValue value{root.value_unsafe()};
            ProjectBean bean = ProjectBean::fromDom(value, recordsText == RecordsText::within);
            if (bean.data) ++recordsTextsMade;
            const std::optional<element> records = lastValue(value.element, ElementBean::kProjectListKey);
            if (records && records->is_string()) {
                decoded->records = records->get_string().value_unsafe();
                decoded->hasRecords = true;
            }
            decoded_ = std::move(decoded);
            return bean;
        } catch (const BeanField::DomRefused&) {
        }
    }
    decoded.reset();
    ProjectBean bean = ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
    if (bean.data) ++recordsTextsMade;
    slowRecords_ = bean.data;
    if (recordsText == RecordsText::apart) bean.data.reset();
    return bean;
}

bool ProjectTextReader::hasRecordsText() const {
    return slowRecords_ || (decoded_ && decoded_->hasRecords);
}

std::optional<QString> ProjectTextReader::recordsText() const {
    if (slowRecords_) return slowRecords_;
    if (!decoded_ || !decoded_->hasRecords) return std::nullopt;
    ++recordsTextsMade;
    return BeanField::domTextOf(decoded_->records);
}

QList<ElementBean> ProjectTextReader::readRecords() {
    if (slowRecords_) return BeanJson::listFromJsonText<ElementBean>(*slowRecords_);
    const Decoded* decoded = decoded_.get();
    if (!decoded || !decoded->hasRecords) return {};
    const std::string_view text = decoded->records;
    ProgramEnd::checkStop();
    ++BeanJson::parseCounts().texts;
    try {
        // Read on the pool a run at a time, each record into its place: a record refused anywhere
        // sends the whole text to the general decoder, as the first one refused would.
        RecordPieces pieces(text);
        parser decoder;
        simdjson::dom::array items;
        // Places held by a record without a uuid of its own, whose texts are the library's literals:
        // filling them costs no allocation, and replacing them frees none.
        ElementBean blank;
        blank.uuid.reset();
        QList<ElementBean> list;
        std::vector<element> values;
        for (;;) {
            const auto piece = pieces.next(decoder, items);
            if (piece != RecordPieces::Piece::end)
                if (const auto& hook = pieceHook()) hook(pieces.lastSize());
            ProgramEnd::checkStop();
            if (piece == RecordPieces::Piece::end) return list;
            if (piece == RecordPieces::Piece::refused) break;
            values.clear();
            for (const element item : items) values.push_back(item);
            const qsizetype first = list.size();
            if (first == 0) {
                // The first piece's share of the text tells about how many records the whole holds.
                const double share = double(text.size()) / double(std::max<std::size_t>(pieces.read(), 1));
                list.reserve(qsizetype(double(values.size()) * share * 1.05) + 16);
                HugePages::advise(list.data(), std::size_t(list.capacity()) * sizeof(ElementBean));
            }
            list.resize(first + qsizetype(values.size()), blank);
            ElementBean* places = list.data() + first;
            RecordRuns::runs(qsizetype(values.size()), kRunRecords, [&](qsizetype from, qsizetype to) {
                for (qsizetype i = from; i < to; ++i)
                    places[i] = ElementBean::fromDom(BeanField::DomValue{values[std::size_t(i)]});
            });
        }
    } catch (const BeanField::DomRefused&) {
    }
    return BeanJson::listFromJsonText<ElementBean>(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace kx
