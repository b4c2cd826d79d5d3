#pragma once

#include "ui_kit/l10n/message.h"

namespace kx {

// Copies the module's tables and then the core's into the application's own Chinese and English
// tables, so the core's text wins for a key both have. The kit's tables stay as they are.
void mergeIntl(MessageMap& appZh, MessageMap& appEn);

}  // namespace kx
