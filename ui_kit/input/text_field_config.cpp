/*
 * Takes over the controller and focus node it is given or makes new ones, so both are set after
 * construction; text only seeds a new controller.
 */
#include "ui_kit/input/text_field_config.h"

namespace kx {

TextFieldConfig::TextFieldConfig(const QString& text, Options options)
    : controller(options.controller ? std::move(options.controller)
                                    : std::make_shared<TextEditingController>(text)),
      focusNode(options.focusNode ? std::move(options.focusNode) : std::make_shared<FocusNode>()),
      hintText(std::move(options.hintText)),
      onChanged(std::move(options.onChanged)),
      onSubmitted(std::move(options.onSubmitted)) {}

}  // namespace kx
