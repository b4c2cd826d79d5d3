/*
 * Supplies view models in two ways: by running a creator from a process-wide registry keyed by
 * type, or by searching a ready-made list. Both throw RException when nothing fits.
 */
#include "foundation/viewmodel/view_model_factory.h"

#include <unordered_map>

#include "foundation/error/r_exception.h"

namespace kx {

namespace {

std::unordered_map<std::type_index, ViewModelCreator>& globalCreators() {
    // Built on first use, so registrations made during static initialisation find it ready.
    static std::unordered_map<std::type_index, ViewModelCreator> creators;
    return creators;
}

}  // namespace

void registerGlobalViewModel(std::type_index type, ViewModelCreator creator) {
    globalCreators().insert_or_assign(type, std::move(creator));
}

std::shared_ptr<ViewModel> GlobalViewModelFactory::create(const ViewModelRequest& request) const {
    const auto it = globalCreators().find(request.type);
    // An empty creator counts as unregistered; calling it would throw std::bad_function_call
    // instead.
    if (it == globalCreators().end() || !it->second) {
        throw RException(QStringLiteral("Unknown ViewModel type:%1, 请调用[registerGlobalViewModel]注册:%1")
                             .arg(request.name));
    }
    return it->second();
}

std::shared_ptr<ViewModel> ListViewModelFactory::create(const ViewModelRequest& request) const {
    for (const auto& model : models_) {
        // Null entries are skipped, and a subclass of the requested type matches too.
        if (model && request.isInstance(*model)) return model;
    }
    throw RException(QStringLiteral("Unknown ViewModel type:%1").arg(request.name));
}

}  // namespace kx
