/*
 * Serves the module's texts as whole maps for merging, and by run-time key through the shared
 * lookup, where another text class may have registered the table first.
 */
#include "ui_kit/l10n/tq_module.h"

namespace kx {

std::span<const MessageRow> TQModule::rows() {
#define KX_MESSAGES_FILE "ui_kit/l10n/tq_module_messages.inc"
#include "ui_kit/l10n/message_rows.inc"
    return kRows;
}

QString TQModuleExt::getOf(const QString& defaultText, const QString& key) {
    return IntlLookup::lookup(key, defaultText);
}

const MessageMap& tqModuleZhMessages() {
    return TQModule::tables().zh.messages;
}

const MessageMap& tqModuleEnMessages() {
    return TQModule::tables().en.messages;
}

}  // namespace kx
