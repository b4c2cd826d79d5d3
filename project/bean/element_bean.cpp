#include "project/bean/element_bean.h"

#include <QStringView>
#include <cmath>

#include "foundation/store/qvs_ex.h"
#include "foundation/util/uuid.h"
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

Json ElementBean::toJson() const {
    Json json = Json::object();
    KX_ELEMENT_BEAN_FIELDS(KX_BEAN_FIELD_WRITE)
    return json;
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

bool ElementBean::isSingleLine() const {
    return mtype == ElementKind::line || (width && *width == 0) || (height && *height == 0);
}

}  // namespace kx
