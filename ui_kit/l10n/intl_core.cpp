/*
 * Serves the core texts from an included table file; both maps are references into tables built
 * once from its rows.
 */
#include "ui_kit/l10n/intl_core.h"

namespace kx {

std::span<const MessageRow> IntlCore::rows() {
#define KX_MESSAGES_FILE "ui_kit/l10n/intl_core_messages.inc"
#include "ui_kit/l10n/message_rows.inc"
    return kRows;
}

const MessageMap& intlCoreZhMessages() {
    return IntlCore::tables().zh.messages;
}

const MessageMap& intlCoreEnMessages() {
    return IntlCore::tables().en.messages;
}

}  // namespace kx
