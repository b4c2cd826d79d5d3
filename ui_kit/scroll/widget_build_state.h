#pragma once

#include <QString>
#include <optional>

#include "foundation/nav/request_page.h"

namespace kx {

// The states of a list that loads its data.
enum class WidgetBuildState { preLoading, loading, none, empty, error };
QString toString(WidgetBuildState state);

// Decides what a list shows after a load.
class WidgetBuildStateIntercept {
public:
    virtual ~WidgetBuildStateIntercept() = default;
    // itemCount: none when no list came back. Any failure shows the error view, so a failed
    // load is never mistaken for an empty result.
    virtual WidgetBuildState interceptorWidgetBuildState(const RequestPage& page,
                                                         std::optional<int> itemCount,
                                                         const std::optional<QString>& error) const;
};

}  // namespace kx
