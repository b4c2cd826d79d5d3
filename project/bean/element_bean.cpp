#include "project/bean/element_bean.h"

#include <QHash>
#include <QStringView>
#include <bit>
#include <cmath>
#include <string>
#include <type_traits>

#include "foundation/store/qvs_ex.h"
#include "foundation/util/uuid.h"
#include "project/bean/bean_dom.h"
#include "project/bean/bean_field_io.h"

namespace kx {

ElementBean::ElementBean() {
    uuid = kx::uuid();
    blackThreshold = qvsGet<double>(QString::fromLatin1(kLastBWThresholdKey), blackThreshold);
    sealThreshold = qvsGet<double>(QString::fromLatin1(kLastSealThresholdKey), sealThreshold);
    printsThreshold = qvsGet<double>(QString::fromLatin1(kLastPrintThresholdKey), printsThreshold);
    sliceHeight = qvsGet<double>(QString::fromLatin1(kMinSliceHeightKey), sliceHeight);
}

ElementBean ElementBean::fromJson(const Json& json) {
    BeanField::requireObject(json, kRecordName);
    BeanField::ObjectReader reader(json, kRecordName);
    ElementBean bean{Unfilled{}};
    KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_READ)
    return bean;
}

ElementBean ElementBean::fromDom(const BeanField::DomValue& value) {
    static const BeanField::DomKeys keys(std::array{KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_KEY)});
    BeanField::DomRecord reader(value, keys);
    ElementBean bean{Unfilled{}};
    KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_READ)
    return bean;
}

namespace {
thread_local quint64 elementTreesBuilt = 0;
}  // namespace

Json ElementBean::toJson() const {
    ++elementTreesBuilt;
    Json json = Json::object();
    KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_WRITE)
    return json;
}

void ElementBean::printJson(std::string& out, int level) const {
    BeanField::ObjectPrinter printer(out, level);
    KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_PRINT)
    printer.finish();
}

quint64 ElementBean::treesBuiltOnThisThread() {
    return elementTreesBuilt;
}

namespace {

// Whether the saved form gives this text back as it is: UTF-8 cannot carry a lone surrogate. Most
// texts hold no surrogate at all, found in one pass the compiler vectorises; only those that do are
// walked character by character.
bool keepsThroughUtf8(const std::optional<QString>& text) {
    if (!text) return true;
    const char16_t* units = QStringView(*text).utf16();
    const qsizetype size = text->size();
    bool surrogates = false;
    for (qsizetype i = 0; i < size; ++i) surrogates |= (units[i] & 0xF800) == 0xD800;
    return !surrogates || QStringView(*text).isValidUtf16();
}

template <class T>
bool keepsThroughJson(const T&) {
    return true;
}
bool keepsThroughJson(const std::optional<QString>& text) {
    return keepsThroughUtf8(text);
}
bool keepsThroughJson(double number) {
    return std::isfinite(number);
}
bool keepsThroughJson(const std::optional<double>& number) {
    return !number || std::isfinite(*number);
}

}  // namespace

ElementBean ElementBean::copyWithJson() const {
    // A record whose saved form holds exactly its fields is copied field by field: a G-code or
    // picture record's long text is then shared, not printed and read again on every undo step.
    bool plain = true;
#define KX_ELEMENT_BEAN_KEEPS(kind, member, key, init) plain = plain && keepsThroughJson(member);
    KX_ELEMENT_BEAN_FIELDS(KX_ELEMENT_BEAN_KEEPS)
#undef KX_ELEMENT_BEAN_KEEPS
    if (!plain) return fromJson(toJson());
    ElementBean copy = *this;
    // What a save leaves out comes back at its default, as from a project read.
    const ElementBean unsaved{Unfilled{}};
    copy.strokeWidth = unsaved.strokeWidth;
    copy.outlineWidth = unsaved.outlineWidth;
    return copy;
}

namespace {

// Every field in table order: the numbers, flags and text lengths as bytes, each text's characters
// hashed where they lie, two hashes of different seeds side by side.
class Fingerprinter {
public:
    void add(bool value) { bytes_ += char(value); }
    void add(qint64 value) { append(&value, sizeof value); }
    // By its bits: -0.0 and 0.0 are saved differently.
    void add(double value) {
        const auto bits = std::bit_cast<quint64>(value);
        append(&bits, sizeof bits);
    }
    void add(const QString& text) {
        add(qint64(text.size()));
        const size_t size = size_t(text.size()) * sizeof(QChar);
        first_ = qHashBits(text.constData(), size, first_);
        second_ = qHashBits(text.constData(), size, second_);
    }
    void add(const QList<VariableBean>& list) {
        static_assert(std::is_empty_v<VariableBean>, "a variable's fields belong in the fingerprint");
        add(qint64(list.size()));
    }
    template <class T>
    void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) add(*value);
    }
    ElementBean::Fingerprint finish() const {
        return {quint64(qHashBits(bytes_.data(), bytes_.size(), first_)),
                quint64(qHashBits(bytes_.data(), bytes_.size(), second_))};
    }

private:
    void append(const void* data, size_t size) { bytes_.append(static_cast<const char*>(data), size); }

    std::string bytes_;
    size_t first_ = 0x9e3779b97f4a7c15;
    size_t second_ = 0xc2b2ae3d27d4eb4f;
};

}  // namespace

ElementBean::Fingerprint ElementBean::fingerprint() const {
    Fingerprinter print;
#define KX_ELEMENT_BEAN_PRINT(kind, member, key, init) print.add(member);
    KX_ELEMENT_BEAN_FIELDS(KX_ELEMENT_BEAN_PRINT)
#undef KX_ELEMENT_BEAN_PRINT
    return print.finish();
}

bool ElementBean::isSingleLine() const {
    return mtype == ElementKind::line || (width && *width == 0) || (height && *height == 0);
}

}  // namespace kx
