/*
 * Keeps the engraving phase in memory, reads it from the store again only when the store's path
 * changes, and writes it back on set.
 */
#include "design/engrave/engrave_phase.h"

#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {

EngravePhase& EngravePhase::instance() {
    static EngravePhase phase;
    return phase;
}

void EngravePhase::loadFromStore() {
    const QString box = QvsBox::instance().path();
    if (loaded_ && box == loadedFrom_) return;
    phase_ = tqCanvasKeys.engraveType();
    loadedFrom_ = box;
    loaded_ = true;
}

int EngravePhase::current() {
    EngravePhase& self = instance();
    self.loadFromStore();
    return self.phase_;
}

void EngravePhase::set(int phase) {
    EngravePhase& self = instance();
    self.loadFromStore();
    // Written even when the phase is unchanged. The field changes before the signal, so a slot
    // calling current() reads the new phase.
    QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveType), phase);
    if (phase == self.phase_) return;
    self.phase_ = phase;
    emit self.changed(phase);
}

}  // namespace kx
