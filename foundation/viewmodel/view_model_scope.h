#pragma once

#include <QObject>
#include <QWidget>
#include <memory>
#include <vector>

#include "foundation/error/r_exception.h"
#include "foundation/nav/context_ex.h"
#include "foundation/viewmodel/view_model_factory.h"
#include "foundation/viewmodel/view_model_store.h"

namespace kx {

// Owns the view models of the widget it is attached to and everything below it; they go when
// the widget goes.
class ViewModelScope : public QObject {
    Q_OBJECT
public:
    explicit ViewModelScope(QWidget* owner);
    ~ViewModelScope() override;

    ViewModelStore& store() { return store_; }

private:
    ViewModelStore store_;
};

// Gives the widget it is attached to, and everything below, the factory that fills its scopes.
class ViewModelFactoryProvider : public QObject {
    Q_OBJECT
public:
    ViewModelFactoryProvider(QWidget* owner, std::unique_ptr<ViewModelFactory> factory);

    const ViewModelFactory& factory() const { return *factory_; }

private:
    std::unique_ptr<ViewModelFactory> factory_;
};

namespace ViewModelWidgetEx {

// The application-wide scope: every view model obtained below the root exists once per process.
QWidget* wrapGlobalViewModelProvider(QWidget* root);
QWidget* wrapViewModelListProvider(QWidget* widget, std::vector<std::shared_ptr<ViewModel>> models);
QWidget* wrapViewModelScope(QWidget* widget);

}  // namespace ViewModelWidgetEx

// The T of the nearest scope above the widget, made by the nearest factory when the scope has
// none yet. Throws RException when no scope or factory is above, or the factory cannot make a T.
template <class T>
std::shared_ptr<T> getViewModel(const QWidget* context) {
    auto* scope = ContextEx::findAncestorAttached<ViewModelScope>(context);
    auto* provider = ContextEx::findAncestorAttached<ViewModelFactoryProvider>(context);
    if (!scope || !provider) {
        throw RException(
            QStringLiteral("No ViewModelScope above the widget for:%1").arg(viewModelTypeName<T>()));
    }
    if (auto existing = scope->store().get<T>()) return existing;
    auto created = provider->factory().create<T>();
    scope->store().put<T>(created);
    return created;
}

}  // namespace kx
