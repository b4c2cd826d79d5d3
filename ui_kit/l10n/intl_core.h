#pragma once

#include <QString>
#include <span>

#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/message_module.h"

namespace kx {

class IntlCoreLocalizationDelegate;

// The kit's own texts (keypad, adapters). Same rules as TQModule; the application merges its
// tables after the module's, so a core text wins where both have a key.
class IntlCore : public MessageModule<IntlCore, IntlCoreLocalizationDelegate> {
public:
#define KX_MESSAGES_FILE "ui_kit/l10n/intl_core_messages.inc"
#include "ui_kit/l10n/message_accessors.inc"

    // The rows of the table file, in file order.
    static std::span<const MessageRow> rows();
};

// The core texts' loader for the application's localisations.
class IntlCoreLocalizationDelegate : public MessageModuleDelegate<IntlCore> {};

const MessageMap& intlCoreZhMessages();
const MessageMap& intlCoreEnMessages();

}  // namespace kx
