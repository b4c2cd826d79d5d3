#include "project/product/kx_constants.h"

#include "project/bean/element_kind.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

constexpr const char* kOthersKey = "others";

QString keyOf(qint64 mtype) {
    const ElementKind::Row* row = ElementKind::find(mtype);
    return QString::fromLatin1(row ? row->key : kOthersKey);
}

}  // namespace

QString KXConstants::getDataTypeName(const QWidget* context, qint64 mtype) {
    // Every window shares the application's one language.
    (void)context;
    const QString key = keyOf(mtype);
    // The Chinese text is the module's own fallback, as for every text of the module.
    return IntlLookup::lookup(key, tqModuleZhMessages().value(key).pattern());
}

QString KXConstants::getDataTypeKey(qint64 mtype) {
    return keyOf(mtype);
}

}  // namespace kx
