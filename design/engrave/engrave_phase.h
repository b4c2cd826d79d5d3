#pragma once

#include <QObject>
#include <QString>

#include "design/engrave/engrave_type.h"

namespace kx {

// The one owner of the engraving phase. It writes every change to the key-value store under
// "engraveType", where the phase outlives the process, and announces it, so the layers and the
// design page follow the phase instead of reading the store.
class EngravePhase : public QObject {
    Q_OBJECT
public:
    static EngravePhase& instance();

    // The phase now: as stored when the store was opened, then as last set.
    static int current();
    // Stores the phase; observers hear of it only when it differs.
    static void set(int phase);

signals:
    void changed(int phase);

private:
    EngravePhase() = default;
    void loadFromStore();

    int phase_ = 0;
    // The store the phase was read from; another one (a test's fresh folder) is read anew.
    QString loadedFrom_;
    bool loaded_ = false;
};

}  // namespace kx
