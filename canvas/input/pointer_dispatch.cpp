/*
 * Routes a pointer event through a list of clients in two passes. First the enabled clients update
 * their own gesture state in dispatchPointerEvent, then they are asked in list order to claim or
 * consume the event. A claiming client becomes the holder, and onPointerEvent goes to it alone
 * until the last pointer ends or it starts to ignore the gesture. The passes cannot be swapped,
 * since the default onPointerEvent compares with the first down recorded in the first one.
 */
#include "canvas/input/pointer_dispatch.h"

#include <algorithm>
#include <cmath>

#include "foundation/log/l.h"
#include "foundation/touch/event_ex.h"

namespace kx {

void IHandleEventMixin::dispatchPointerEvent(const PointerEvent& event) {
    using Kind = PointerEvent::Kind;
    switch (event.kind) {
        case Kind::down:
            // A second finger's down does not replace the first while that one is still pressed.
            // firstDownEvent outlives the up, so the onPointerEvent call for that same up still
            // recognises its pointer.
            if (!firstDownEvent || isFirstEventFinished) {
                isFirstEventFinished = false;
                isCanvasEventHandled = false;
                firstMoveEvent.reset();
                firstDownEvent = event;
            }
            break;
        case Kind::move:
            // Overwritten by each move of the first pointer, so isFirstMoveExceed measures the
            // current distance and turns false again when the pointer comes back.
            if (isFirstPointerEvent(event)) firstMoveEvent = event;
            break;
        case Kind::up:
        case Kind::cancel:
            if (isFirstPointerEvent(event)) isFirstEventFinished = true;
            break;
        case Kind::scroll:
        case Kind::panZoomStart:
        case Kind::panZoomUpdate:
        case Kind::panZoomEnd:
            break;
        default:
            L::i(QStringLiteral("dispatchPointerEvent event:") + toString(event.kind) +
                 QStringLiteral(", first:") +
                 (isFirstEventFinished ? QStringLiteral("true") : QStringLiteral("false")));
            break;
    }
}

bool IHandleEventMixin::interceptPointerEvent(PointerDispatchMixin&, const PointerEvent&) {
    return false;
}

bool IHandleEventMixin::onPointerEvent(PointerDispatchMixin& dispatcher, const PointerEvent& event) {
    if (isFirstPointerEvent(event)) return onFirstPointerEvent(dispatcher, event);
    return false;
}

bool IHandleEventMixin::onFirstPointerEvent(PointerDispatchMixin&, const PointerEvent&) {
    return false;
}

bool IHandleEventMixin::isFirstPointerEvent(const PointerEvent& event) const {
    return firstDownEvent && firstDownEvent->pointer == event.pointer;
}

bool IHandleEventMixin::isFirstMoveExceed() const {
    if (!firstDownEvent || !firstMoveEvent) return false;
    const QPointF d = firstMoveEvent->localPosition - firstDownEvent->localPosition;
    return std::abs(d.x()) > 18 || std::abs(d.y()) > 18;
}

void HandleEventMixin::dispatchPointerEvent(const PointerEvent& event) {
    // The first-pointer state has to be current before the multi-pointer handlers run, as they may
    // read it.
    IHandleEventMixin::dispatchPointerEvent(event);
    if (!ignoreEventHandle) addMultiPointerDetectorPointerEvent(event);
    // Ignoring lasts until a pointer finishes, and is lifted before this event is offered to
    // onPointerEvent.
    if (EventEx::isPointerFinish(event)) ignoreEventHandle = false;
}

void PointerDispatchMixin::addHandleEventClient(IHandleEventMixin* client) {
    // A client is listed once; its place in the list is its rank when a gesture is claimed.
    if (std::find(handleEventClientList.begin(), handleEventClientList.end(), client) ==
        handleEventClientList.end())
        handleEventClientList.push_back(client);
}

void PointerDispatchMixin::ignoreHandlePointer(const PointerEvent& event, bool ignore) {
    ignorePointerMap[event.pointer] = ignore;
}

bool PointerDispatchMixin::isIgnorePointer(const PointerEvent& event) const {
    return ignorePointerMap.value(event.pointer, false);
}

bool PointerDispatchMixin::handleDispatchEvent(const PointerEvent& event) {
    const bool finishes = EventEx::isPointerFinish(event);
    if (isIgnorePointer(event)) {
        // Pointer ids can come back, so the mark goes with the pointer's last event.
        if (finishes) ignorePointerMap.remove(event.pointer);
        return false;
    }
    if (EventEx::isTouchEvent(event)) pointerMap.put(event);

    // Working on a copy keeps the loops valid if a handler adds a client, and fixes the enabled
    // set for this event.
    std::vector<IHandleEventMixin*> clients;
    for (auto* client : handleEventClientList) {
        if (client->enableEventHandled) clients.push_back(client);
    }
    for (auto* client : clients) client->dispatchPointerEvent(event);

    bool result = false;
    auto* holder = interceptHandleEventClient;
    // A holder that ignores the gesture no longer blocks the others, and the claim is open again.
    if (!holder || holder->ignoreEventHandle) {
        for (auto* client : clients) {
            if (!client->interceptPointerEvent(*this, event)) continue;
            interceptHandleEventClient = client;
            // A client can intercept and ignore at once; it is then noted as holder, but the
            // search goes on.
            if (!client->ignoreEventHandle) {
                result = client->onPointerEvent(*this, event);
                break;
            }
        }
        holder = interceptHandleEventClient;
        if (holder && result) {
            // The cancel goes through onPointerEvent alone, so the first-pointer state of the
            // other clients stays as it is.
            const PointerEvent cancel = createPointerCancelEvent(event);
            for (auto* client : clients) {
                if (client != holder) client->onPointerEvent(*this, cancel);
            }
        }
        if (!holder || !result) {
            for (auto* client : clients) {
                if (client->ignoreEventHandle) continue;
                result = client->onPointerEvent(*this, event);
                // Clients already ignoring were skipped above, so a set flag here means that this
                // very call set it.
                if (client->ignoreEventHandle) client->onIgnoreEventHandle();
                if (result) break;
            }
        }
    } else {
        result = holder->onPointerEvent(*this, event);
    }

    if (finishes) {
        pointerMap.remove(event.pointer);
        // The claim belongs to the whole gesture: lifting one of two fingers leaves the holder in
        // place.
        if (pointerMap.isEmpty()) interceptHandleEventClient = nullptr;
    }
    return result;
}

}  // namespace kx
