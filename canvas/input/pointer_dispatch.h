#pragma once

#include <QHash>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/touch/multi_pointer_detector_mixin.h"
#include "foundation/touch/pointer_event.h"

namespace kx {

class PointerDispatchMixin;

// Marks canvas components; nothing reads the flag.
class CanvasComponentMixin {
public:
    bool isCanvasComponent = true;
};

// The client side of pointer dispatch: every enabled client sees every event through
// dispatchPointerEvent; interceptPointerEvent and onPointerEvent decide who handles it.
class IHandleEventMixin {
public:
    virtual ~IHandleEventMixin() = default;

    bool enableEventHandled = true;
    std::optional<PointerEvent> firstDownEvent;
    std::optional<PointerEvent> firstMoveEvent;
    bool isFirstEventFinished = false;
    bool isCanvasEventHandled = false;
    bool ignoreEventHandle = false;

    virtual void dispatchPointerEvent(const PointerEvent& event);
    virtual bool interceptPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event);
    virtual bool onPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event);
    virtual bool onFirstPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event);
    // Called once when the client has just started ignoring the gesture.
    virtual void onIgnoreEventHandle() {}

    bool isFirstPointerEvent(const PointerEvent& event) const;
    bool isFirstMoveExceed() const;
};

// A client that also tracks several pointers (pinch, two-finger pan).
class HandleEventMixin : public IHandleEventMixin, public MultiPointerDetectorMixin {
public:
    void dispatchPointerEvent(const PointerEvent& event) override;
};

// Hands each event to its clients; a client that claims a gesture holds it until every pointer
// of the gesture has ended, and the others get one cancel at the claim.
class PointerDispatchMixin {
public:
    virtual ~PointerDispatchMixin() = default;

    // Clients are not owned; they must outlive the dispatcher's use of them.
    std::vector<IHandleEventMixin*> handleEventClientList;
    IHandleEventMixin* interceptHandleEventClient = nullptr;
    PointerMap pointerMap;
    QHash<int, bool> ignorePointerMap;

    void addHandleEventClient(IHandleEventMixin* client);
    bool handleDispatchEvent(const PointerEvent& event);
    void ignoreHandlePointer(const PointerEvent& event, bool ignore);
    bool isIgnorePointer(const PointerEvent& event) const;
    int pointerCount() const { return pointerMap.size(); }
};

}  // namespace kx
