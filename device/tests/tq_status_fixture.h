#pragma once

#include <utility>

#include "device/tq_helper.h"

namespace kx::test {

// Puts the engraver's live status where a test needs it, through the device layer's writer, so
// the screens hear of it as they would of the engraver's report.
class TqStatusFixture {
public:
    template <class T, class V>
    static void set(TqStatus<T>& field, V&& value) {
        TqStatusWriter().set(field, std::forward<V>(value));
    }
    static void reset() { TqStatusWriter().resetDeviceStatus(); }
};

}  // namespace kx::test
