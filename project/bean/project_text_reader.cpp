#include "project/bean/project_text_reader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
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

// A large design's file is nearly all one string, its records' text; one decode of the file would
// run for a second or more without a look at the program's end. That string is found and unescaped
// a piece at a time, and the rest of the file, with a short stand-in for it, is decoded as it is.
class LongString {
public:
    // Where the content of the text's one string of at least `longBytes` lies, between its quotes.
    // None when no string is that long, when two are, or where the text ends inside a string: the
    // file is then decoded whole, which also gives the errors.
    static std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view text,
                                                                   std::size_t longBytes) {
        std::optional<std::pair<std::size_t, std::size_t>> found;
        std::size_t checked = 0;
        const auto check = [&](std::size_t at) {
            if (at - checked < longBytes) return;
            checked = at;
            ProgramEnd::checkStop();
        };
        std::size_t at = 0;
        for (;;) {
            const std::size_t open = text.find('"', at);
            if (open == std::string_view::npos) return found;
            // Inside a string every quote but the closing one follows an odd run of backslashes.
            std::size_t close = open;
            for (;;) {
                close = text.find('"', close + 1);
                if (close == std::string_view::npos) return std::nullopt;
                check(close);
                std::size_t run = 0;
                while (text[close - 1 - run] == '\\') ++run;
                if (run % 2 == 0) break;
            }
            if (close - open - 1 >= longBytes) {
                if (found) return std::nullopt;
                found.emplace(open + 1, close);
            }
            at = close + 1;
        }
    }

    // The string's content unescaped, decoded a piece at a time as the library decodes a string, the
    // program's end looked at between pieces; false where a piece does not decode.
    static bool unescape(std::string_view content, std::string& out) {
        out.clear();
        out.reserve(content.size());
        HugePages::advise(out.data(), out.capacity());
        parser decoder;
        std::string buffer;
        std::size_t at = 0;
        while (at < content.size()) {
            std::size_t cut = content.size();
            // Cut before an escaped quote: escapes are whole on both sides (the backslashes before it
            // pair up from the run's start), and no character of several bytes is split.
            // At least two bytes on: a piece starts with the backslash before a quote, and a cut there
            // again would never move on.
            const std::size_t least = std::max<std::size_t>(ProjectTextReader::pieceBytes(), 2);
            if (content.size() - at > least) {
                const std::size_t quote = content.find('"', at + least);
                if (quote != std::string_view::npos) cut = quote - 1;
            }
            buffer.clear();
            buffer.push_back('"');
            buffer.append(content.substr(at, cut - at));
            buffer.push_back('"');
            const std::size_t size = buffer.size();
            buffer.resize(size + simdjson::SIMDJSON_PADDING);
            std::string_view piece;
            if (decoder.parse(simdjson::padded_string_view(buffer.data(), size, buffer.size()))
                    .get_string()
                    .get(piece) != simdjson::SUCCESS)
                return false;
            out.append(piece);
            if (const auto& hook = ProjectTextReader::pieceHook()) hook(cut - at);
            ProgramEnd::checkStop();
            at = cut;
        }
        return true;
    }
};

// What stands for the long string in the rest of the file; found anywhere else, as a value or a key,
// the file is decoded whole, so nothing else in the file is ever taken for it.
constexpr std::string_view kStandIn = "kx-long-string";

// How many strings in `value`, keys included, read as the stand-in.
std::size_t standIns(const element& value) {
    std::string_view text;
    if (value.get_string().get(text) == simdjson::SUCCESS) return text == kStandIn ? 1 : 0;
    std::size_t count = 0;
    simdjson::dom::array items;
    if (value.get_array().get(items) == simdjson::SUCCESS)
        for (const element item : items) count += standIns(item);
    simdjson::dom::object object;
    if (value.get_object().get(object) == simdjson::SUCCESS)
        for (const simdjson::dom::key_value_pair field : object)
            count += (field.key == kStandIn ? 1 : 0) + standIns(field.value);
    return count;
}

}  // namespace

struct ProjectTextReader::Decoded {
    parser project;
    // The records' text, unescaped inside `project`'s document or into `longText`; empty without
    // records.
    std::string_view records;
    std::string longText;
    bool hasRecords = false;
};

std::optional<ProjectBean> ProjectTextReader::readAroundLongString(std::string_view text, Decoded& decoded,
                                                                   RecordsText recordsText) {
    const auto span = LongString::find(text, pieceBytes());
    if (!span) return std::nullopt;
    const auto [begin, end] = *span;
    std::string unescaped;
    if (!LongString::unescape(text.substr(begin, end - begin), unescaped)) return std::nullopt;
    std::string rest;
    rest.reserve(text.size() - (end - begin) + kStandIn.size());
    rest.append(text.substr(0, begin)).append(kStandIn).append(text.substr(end));
    const simdjson::simdjson_result<element> root = decoded.project.parse(simdjson::padded_string(rest));
    if (root.error() != simdjson::SUCCESS) return std::nullopt;
    const element value = root.value_unsafe();
    // The long string must be the records' text, the only value read as the stand-in.
    const std::optional<element> records = lastValue(value, ElementBean::kProjectListKey);
    std::string_view standIn;
    if (!records || records->get_string().get(standIn) != simdjson::SUCCESS || standIn != kStandIn ||
        standIns(value) != 1)
        return std::nullopt;
    try {
        ProjectBean bean = ProjectBean::fromDom(BeanField::DomValue{value}, false);
        decoded.longText = std::move(unescaped);
        decoded.records = decoded.longText;
        decoded.hasRecords = true;
        if (recordsText == RecordsText::within) bean.data = BeanField::domTextOf(decoded.records);
        if (bean.data) ++recordsTextsMade;
        return bean;
    } catch (const BeanField::DomRefused&) {
        return std::nullopt;
    }
}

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
    if (auto bean = readAroundLongString(std::string_view(text.constData(), size), *decoded, recordsText)) {
        decoded_ = std::move(decoded);
        return std::move(*bean);
    }
    decoded = std::make_unique<Decoded>();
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
