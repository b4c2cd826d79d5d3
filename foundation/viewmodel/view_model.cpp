#include "foundation/viewmodel/view_model.h"

#include "foundation/log/l.h"

namespace kx {

QString viewModelTypeName(const std::type_info& type) {
    QString name = demangledTypeName(type);
    // Template arguments may hold "::" too; only the qualification of the outer name is dropped.
    const qsizetype templateStart = name.indexOf(QLatin1Char('<'));
    const qsizetype cut = name.lastIndexOf(QLatin1String("::"), templateStart < 0 ? -1 : templateStart);
    return cut < 0 ? name : name.mid(cut + 2);
}

}  // namespace kx
