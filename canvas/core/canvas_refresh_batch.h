#pragma once

namespace kx {

class CanvasDelegate;

// While one is open on the thread, a canvas asked to refresh is only noted, and refreshed once when
// the outermost batch ends: a change of a large group would otherwise restart the idle timer and
// mark the widget dirty once for every member.
class CanvasRefreshBatch {
public:
    CanvasRefreshBatch();
    ~CanvasRefreshBatch();
    CanvasRefreshBatch(const CanvasRefreshBatch&) = delete;
    CanvasRefreshBatch& operator=(const CanvasRefreshBatch&) = delete;

    // Notes the canvas and answers true while a batch is open; false, noting nothing, otherwise.
    static bool holdBack(CanvasDelegate* delegate);
};

}  // namespace kx
