/*
 * Keeps the phase of an engraving job in memory and in the key-value store. The transitions go
 * through store(), which saves the phase and signals a real change; loadFromStore() fills the
 * cached phase on first use.
 */
#include "design/engrave/engrave_session.h"

#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "project/product/tq_canvas_keys.h"

namespace kx {

EngraveSession::EngraveSession(QObject* parent) : QObject(parent) {}

void EngraveSession::loadFromStore() const {
    const QString box = QvsBox::instance().path();
    // A changed box path makes the cached phase stale, so it is read again.
    if (loaded_ && box == loadedFrom_) return;
    phase_ = EngraveType(tqCanvasKeys.engraveType());
    loadedFrom_ = box;
    loaded_ = true;
}

EngraveType EngraveSession::phase() const {
    loadFromStore();
    return phase_;
}

void EngraveSession::store(EngraveType phase) {
    // Loading must come before the put: afterwards it would read back the new phase, and the
    // change would go unannounced.
    loadFromStore();
    QvsStringEx::qvsPut(QString::fromLatin1(TqCanvasKeys::kEngraveType), int(phase));
    if (phase == phase_) return;
    // Set before the signal, so a slot that calls phase() gets the new value.
    phase_ = phase;
    emit phaseChanged(phase);
}

void EngraveSession::openNewJob(qint64 nowMs) {
    store(EngraveType::parameters);
    engraveStartTime_ = nowMs;
}

void EngraveSession::joinRunningJob() {
    store(EngraveType::joinRunning);
}

void EngraveSession::joinHeldJob() {
    store(EngraveType::joinHeld);
}

void EngraveSession::takeOverJoinedJob() {
    const EngraveType now = phase();
    if (now == EngraveType::joinRunning) store(EngraveType::engraving);
    if (now == EngraveType::joinHeld) store(EngraveType::paused);
}

void EngraveSession::startGenerating(std::vector<std::weak_ptr<ElementPainter>> elements) {
    // Replaced before the phase changes, so slots already find the new job's elements.
    jobElements_ = std::move(elements);
    store(EngraveType::generating);
}

void EngraveSession::returnToParameters() {
    store(EngraveType::parameters);
}

void EngraveSession::startSending() {
    store(EngraveType::sending);
}

void EngraveSession::engrave() {
    store(EngraveType::engraving);
}

void EngraveSession::pause() {
    store(EngraveType::paused);
}

void EngraveSession::finish() {
    store(EngraveType::finished);
}

void EngraveSession::failTransfer() {
    store(EngraveType::transferError);
}

void EngraveSession::exit() {
    store(EngraveType::exited);
}

}  // namespace kx
