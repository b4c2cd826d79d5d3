#pragma once

#include <QString>
#include <typeinfo>

namespace kx {

// Base of the long-lived screen states kept in a ViewModelStore. It needs no clean-up of its own:
// a view model lives exactly as long as the store that holds it.
class ViewModel {
public:
    virtual ~ViewModel() = default;
};

// The bare class name of a type, without namespaces: the name under which view models are stored
// and the one their error messages show.
QString viewModelTypeName(const std::type_info& type);

template <class T>
QString viewModelTypeName() {
    return viewModelTypeName(typeid(T));
}

}  // namespace kx
