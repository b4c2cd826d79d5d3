/*
 * Classifies transition types, names them, and finds the one a widget declares by walking down
 * through single-child wrappers.
 */
#include "foundation/nav/translation_type.h"

#include <QWidget>

namespace kx {

namespace TranslationTypeEx {

bool isVerticalTranslation(TranslationType type) {
    return type == TranslationType::translation || type == TranslationType::translationFade;
}

bool isAddFade(TranslationType type) {
    return type == TranslationType::fade || type == TranslationType::scaleFade ||
           type == TranslationType::translationFade;
}

bool isFromTop(TranslationType) {
    return false;
}

}  // namespace TranslationTypeEx

QString toString(TranslationType type) {
    // Indexed by the enum value, so the order must match TranslationType; a new enumerator needs
    // its name at the same position.
    static const char* names[] = {"none",      "fade",        "slide",          "scale",
                                  "scaleFade", "translation", "translationFade"};
    return QStringLiteral("TranslationType.") + QString::fromLatin1(names[int(type)]);
}

namespace RouteWidgetEx {

std::optional<TranslationType> getWidgetTranslationType(const QWidget* widget, int depth) {
    if (!widget || depth <= 0) return std::nullopt;
    // The outermost declaration wins. With depth 3 the widget, its child and its grandchild are
    // looked at.
    if (const auto* impl = dynamic_cast<const TranslationTypeImpl*>(widget)) return impl->translationType();
    const auto children = widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // With several children no single one speaks for the whole, so the search ends.
    if (children.size() != 1) return std::nullopt;
    return getWidgetTranslationType(children.front(), depth - 1);
}

}  // namespace RouteWidgetEx

}  // namespace kx
