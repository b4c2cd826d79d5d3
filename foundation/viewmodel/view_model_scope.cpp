/*
 * Attaches scopes and factories to widgets as child QObjects, so Qt deletes them with their widget
 * and the bare `new` needs no matching delete. getViewModel later looks both up from a widget
 * below.
 */
#include "foundation/viewmodel/view_model_scope.h"

namespace kx {

ViewModelScope::ViewModelScope(QWidget* owner) : QObject(owner) {}

ViewModelScope::~ViewModelScope() {
    store_.dispose();
}

ViewModelFactoryProvider::ViewModelFactoryProvider(QWidget* owner, std::unique_ptr<ViewModelFactory> factory)
    : QObject(owner), factory_(std::move(factory)) {}

namespace ViewModelWidgetEx {

QWidget* wrapGlobalViewModelProvider(QWidget* root) {
    new ViewModelFactoryProvider(root, std::make_unique<GlobalViewModelFactory>());
    return wrapViewModelScope(root);
}

QWidget* wrapViewModelListProvider(QWidget* widget, std::vector<std::shared_ptr<ViewModel>> models) {
    new ViewModelFactoryProvider(widget, std::make_unique<ListViewModelFactory>(std::move(models)));
    return wrapViewModelScope(widget);
}

QWidget* wrapViewModelScope(QWidget* widget) {
    // Attaches no factory, so models missing from this scope are made by the nearest provider.
    new ViewModelScope(widget);
    return widget;
}

}  // namespace ViewModelWidgetEx

}  // namespace kx
