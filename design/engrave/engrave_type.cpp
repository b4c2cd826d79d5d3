/*
 * Reads and writes the engraving phase as a plain number, under the key EngraveSession also uses.
 */
#include "design/engrave/engrave_type.h"

#include "foundation/store/qvs_ex.h"
#include "project/product/tq_canvas_keys.h"

namespace kx::EngraveType {

int read() {
    return tqCanvasKeys.engraveType();
}

void write(int type) {
    QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveType), type);
}

}  // namespace kx::EngraveType
