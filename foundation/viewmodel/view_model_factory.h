#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "foundation/viewmodel/view_model.h"

namespace kx {

// What a factory is asked for: the type, its bare name for messages, and a test for instances.
struct ViewModelRequest {
    std::type_index type;
    QString name;
    std::function<bool(const ViewModel&)> isInstance;

    template <class T>
    static ViewModelRequest of() {
        return {std::type_index(typeid(T)), viewModelTypeName<T>(),
                [](const ViewModel& m) { return dynamic_cast<const T*>(&m) != nullptr; }};
    }
};

// Makes the view model a scope lacks. Throws RException when it cannot.
class ViewModelFactory {
public:
    virtual ~ViewModelFactory() = default;
    virtual std::shared_ptr<ViewModel> create(const ViewModelRequest& request) const = 0;

    template <class T>
    std::shared_ptr<T> create() const {
        return std::dynamic_pointer_cast<T>(create(ViewModelRequest::of<T>()));
    }
};

using ViewModelCreator = std::function<std::shared_ptr<ViewModel>()>;

// Creates through the process-wide registry filled by registerGlobalViewModel.
class GlobalViewModelFactory : public ViewModelFactory {
public:
    std::shared_ptr<ViewModel> create(const ViewModelRequest& request) const override;
    using ViewModelFactory::create;
};

// Hands out the first of its ready view models that has the requested type.
class ListViewModelFactory : public ViewModelFactory {
public:
    explicit ListViewModelFactory(std::vector<std::shared_ptr<ViewModel>> models)
        : models_(std::move(models)) {}
    std::shared_ptr<ViewModel> create(const ViewModelRequest& request) const override;
    using ViewModelFactory::create;

private:
    std::vector<std::shared_ptr<ViewModel>> models_;
};

void registerGlobalViewModel(std::type_index type, ViewModelCreator creator);

// Records how to make a T for every scope under the global factory, replacing an earlier creator.
template <class T, class Creator>
void registerGlobalViewModel(Creator creator) {
    registerGlobalViewModel(
        std::type_index(typeid(T)),
        [creator = std::move(creator)]() -> std::shared_ptr<ViewModel> { return creator(); });
}

template <class T>
void registerGlobalViewModel() {
    registerGlobalViewModel<T>([] { return std::make_shared<T>(); });
}

}  // namespace kx
