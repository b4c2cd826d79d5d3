#pragma once

#include <QMap>
#include <QString>
#include <memory>

#include "foundation/viewmodel/view_model.h"

namespace kx {

// The view models of one scope, keyed by ":" and the bare class name.
class ViewModelStore {
public:
    static QString keyOf(const QString& typeName) { return QLatin1Char(':') + typeName; }

    template <class T>
    std::shared_ptr<T> get() const {
        return std::dynamic_pointer_cast<T>(models_.value(keyOf(viewModelTypeName<T>())));
    }

    template <class T>
    void put(std::shared_ptr<T> model) {
        models_.insert(keyOf(viewModelTypeName<T>()), std::move(model));
    }

    void dispose() { models_.clear(); }
    int size() const { return int(models_.size()); }

private:
    QMap<QString, std::shared_ptr<ViewModel>> models_;
};

}  // namespace kx
