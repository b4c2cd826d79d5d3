#include "project/bean/project_text_reader.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "foundation/startup/program_end.h"
#include "foundation/util/huge_pages.h"
#include "project/bean/bean_dom.h"
#include "project/bean/bean_json.h"
#include "project/bean/record_runs.h"

namespace kx {

// Where the string buffer of a decoded document ends follows from the library's allocation rule,
// which is not part of its interface: checked again at the next major version.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3);
// A text too deep for the fast decoder goes to the general one, which must refuse it as well.
static_assert(simdjson::DEFAULT_MAX_DEPTH == BeanJson::kMaxJsonDepth);

namespace {

using simdjson::dom::element;
using simdjson::dom::parser;

// The end of the memory the decoder allocated for `doc`'s unescaped strings (document::allocate).
const char* stringBufferEnd(const simdjson::dom::document& doc) {
    const std::size_t capacity = SIMDJSON_ROUNDUP_N(5 * doc.capacity() / 3 + simdjson::SIMDJSON_PADDING, 64);
    return reinterpret_cast<const char*>(doc.string_buf.get()) + capacity;
}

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

// The decoder's memory for a text of `size` bytes made beforehand, its large parts in huge pages: a
// decode of hundreds of MB writes as much again into fresh memory. The sizes are those the library
// allocates (document::allocate, the stage 1 index), which parse() then keeps.
void prepare(parser& decoder, std::size_t size) {
    if (size < (std::size_t(4) << 20)) return;
    if (decoder.doc.allocate(size) != simdjson::SUCCESS || decoder.allocate(size) != simdjson::SUCCESS)
        return;
    HugePages::advise(decoder.doc.tape.get(), SIMDJSON_ROUNDUP_N(size + 3, 64) * sizeof(std::uint64_t));
    HugePages::advise(decoder.doc.string_buf.get(),
                      SIMDJSON_ROUNDUP_N(5 * size / 3 + simdjson::SIMDJSON_PADDING, 64));
    HugePages::advise(decoder.implementation->structural_indexes.get(),
                      SIMDJSON_ROUNDUP_N(size, 64) * sizeof(std::uint32_t));
}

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
    prepare(decoded->project, size);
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
    {
        ProgramEnd::checkStop();
        ++BeanJson::parseCounts().texts;
        // The records' string lies in the project's document, and the decoder's reach past its end
        // stays inside the memory of that document's strings.
        const std::size_t room = std::size_t(stringBufferEnd(decoded->project.doc) - text.data());
        const bool inPlace = room >= text.size() + simdjson::SIMDJSON_PADDING;
        if (!inPlace) ++BeanJson::parseCounts().copied;
        parser recordsParser;
        prepare(recordsParser, text.size());
        simdjson::simdjson_result<element> root =
            inPlace ? recordsParser.parse(simdjson::padded_string_view(text.data(), text.size(), room))
                    : recordsParser.parse(simdjson::padded_string(text));
        ProgramEnd::checkStop();
        simdjson::dom::array items;
        if (root.error() == simdjson::SUCCESS &&
            root.value_unsafe().get_array().get(items) == simdjson::SUCCESS) {
            try {
                // Read on the pool a run at a time, each record into its place: a record refused
                // anywhere sends the whole text to the general decoder, as the first one refused did.
                std::vector<element> values;
                values.reserve(items.size());
                for (const element item : items) values.push_back(item);
                // Places held by a record without a uuid of its own, whose texts are the library's
                // literals: filling them costs no allocation, and replacing them frees none.
                ElementBean blank;
                blank.uuid.reset();
                QList<ElementBean> list;
                list.reserve(qsizetype(values.size()));
                HugePages::advise(list.data(), std::size_t(list.capacity()) * sizeof(ElementBean));
                list.fill(blank, qsizetype(values.size()));
                ElementBean* places = list.data();
                RecordRuns::runs(qsizetype(values.size()), kRunRecords, [&](qsizetype first, qsizetype last) {
                    for (qsizetype i = first; i < last; ++i)
                        places[i] = ElementBean::fromDom(BeanField::DomValue{values[std::size_t(i)]});
                });
                return list;
            } catch (const BeanField::DomRefused&) {
            }
        }
    }
    return BeanJson::listFromJsonText<ElementBean>(
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace kx
