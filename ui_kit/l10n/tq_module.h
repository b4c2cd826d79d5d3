#pragma once

#include <QString>
#include <span>

#include "ui_kit/l10n/intl_lookup.h"
#include "ui_kit/l10n/message_module.h"

namespace kx {

class AppLocalizationDelegate;

// The module's texts for the device, project, design and shell screens. It holds nothing: every
// accessor answers in the current locale's language, or its Chinese text where that language
// has none. Accessors are static, so TQModule::cancel() and TQModule::of(w).cancel() both work.
class TQModule : public MessageModule<TQModule, AppLocalizationDelegate> {
public:
#define KX_MESSAGES_FILE "ui_kit/l10n/tq_module_messages.inc"
#include "ui_kit/l10n/message_accessors.inc"

    // The rows of the table file, in file order.
    static std::span<const MessageRow> rows();
};

namespace TQModuleExt {
// For keys known only at run time (material presets): the key's text in the current language,
// else the given default. Keys whose message wants arguments answer the default.
QString getOf(const QString& defaultText, const QString& key);
}  // namespace TQModuleExt

// The module's loader for the application's localisations.
class AppLocalizationDelegate : public MessageModuleDelegate<TQModule> {};

const MessageMap& tqModuleZhMessages();
const MessageMap& tqModuleEnMessages();

}  // namespace kx
