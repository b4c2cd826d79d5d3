#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace kx {

// How a page or dialog comes in and goes out.
enum class TranslationType { none, fade, slide, scale, scaleFade, translation, translationFade };

namespace TranslationTypeEx {
// A vertical move in from below (or above).
bool isVerticalTranslation(TranslationType type);
// A fade laid over the movement.
bool isAddFade(TranslationType type);
// The vertical move starts above the page rather than below it.
bool isFromTop(TranslationType type);
}  // namespace TranslationTypeEx

// "TranslationType.scaleFade" and so on.
QString toString(TranslationType type);

// A widget that wants a transition of its own when shown.
class TranslationTypeImpl {
public:
    virtual ~TranslationTypeImpl() = default;
    virtual TranslationType translationType() const = 0;
};

namespace RouteWidgetEx {
// The transition the widget declares, looking through up to depth levels of widgets that only
// wrap a single child.
std::optional<TranslationType> getWidgetTranslationType(const QWidget* widget, int depth = 3);
}  // namespace RouteWidgetEx

}  // namespace kx
