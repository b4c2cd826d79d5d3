/*
 * Has QUuid make the value and print it in its Id128 form.
 */
#include "foundation/util/uuid.h"

#include <QUuid>

namespace kx {

QString uuid() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

}  // namespace kx
