#pragma once

#include <QObject>
#include <QWidget>

namespace kx::ContextEx {

// The nearest helper object of type T attached (as a direct child) to the widget or one of its
// ancestors: how a widget finds what a scope above it provides, as an inherited view would.
template <class T>
T* findAncestorAttached(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent()) {
        if (auto* found = o->findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) return found;
    }
    return nullptr;
}

}  // namespace kx::ContextEx
