/*
 * Copies the kit's texts into the application's maps with insert(), which overwrites, so the order
 * of the calls decides which text wins and the application's own entries give way to both.
 */
#include "ui_kit/l10n/intl_merge.h"

#include "ui_kit/l10n/intl_core.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {
void copyInto(MessageMap& target, const MessageMap& source) {
    for (auto it = source.cbegin(); it != source.cend(); ++it) target.insert(it.key(), it.value());
}
}  // namespace

void mergeIntl(MessageMap& appZh, MessageMap& appEn) {
    copyInto(appZh, tqModuleZhMessages());
    copyInto(appEn, tqModuleEnMessages());
    copyInto(appZh, intlCoreZhMessages());
    copyInto(appEn, intlCoreEnMessages());
}

}  // namespace kx
