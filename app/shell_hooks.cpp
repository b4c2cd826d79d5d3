#include "app/shell_hooks.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "app/settings/settings.h"
#include "design/workspace/canvas_design_layout_controller.h"
#include "device/device_model.h"
#include "device/net/dov_http_model.h"
#include "foundation/config/global_config.h"
#include "foundation/store/core_keys.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/viewmodel/view_model_factory.h"
#include "foundation/viewmodel/view_model_scope.h"
#include "project/product/kx_product.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx {

namespace {

// Stands in for the design page: says what it was opened with, and keeps the route record as
// the design page does, so the back action closes it.
class PlaceholderCreationPage : public QWidget {
public:
    explicit PlaceholderCreationPage(CreationRequest request) : request_(std::move(request)) {
        setObjectName(QStringLiteral("creationPage"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        AppBarOptions options;
        options.title = TQModule::creation();
        options.centerTitle = true;
        // Built before the page is pushed, so the back button is asked for here.
        if (GlobalConfig::def().appBarLeadingBuilder)
            options.leading = GlobalConfig::def().appBarLeadingBuilder(this, this);
        column->addWidget(GlobalConfig::def().appBarBuilder(this, this, options));
        content_ = new QLabel(this);
        content_->setObjectName(QStringLiteral("creationContent"));
        content_->setAlignment(Qt::AlignCenter);
        column->addWidget(content_, 1);
        content_->setText(describe());
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        qvsPut(QString::fromLatin1(CoreKeys::kCurrentRoute), QStringLiteral("creation"));
    }

private:
    QString describe() const {
        if (request_.material && request_.material->englishName) return *request_.material->englishName;
        QStringList names;
        for (const QString& path : request_.filePaths) names.append(QFileInfo(path).fileName());
        return names.join(QLatin1Char('\n'));
    }

    CreationRequest request_;
    QLabel* content_;
};

}  // namespace

namespace ShellHooks {

CreationPageFactory& creationPageFactory() {
    static CreationPageFactory factory = [](const CreationRequest& request) -> QWidget* {
        return new PlaceholderCreationPage(request);
    };
    return factory;
}

SettingsPageFactory& settingsPageFactory() {
    static SettingsPageFactory factory = [](QWidget* context) -> QWidget* {
        registerGlobalViewModel<DeviceModel>();
        registerGlobalViewModel<DovHttpModel>();
        return new Settings(getViewModel<DeviceModel>(context).get(),
                            getViewModel<DovHttpModel>(context).get());
    };
    return factory;
}

std::function<bool()>& isCreationPreviewShown() {
    static std::function<bool()> hook = [] {
        // The design layout puts its controller into the product each time it starts; before
        // the design page was ever shown there is none, and nothing previews.
        try {
            const auto controller =
                CreationMixin::tqProduct().layoutControllerAs<CanvasDesignLayoutController>();
            return controller && controller->getIsShowPreviewPanel() == 1;
        } catch (const std::exception&) {
            return false;
        }
    };
    return hook;
}

FilePicker& albumFilePicker() {
    static FilePicker picker = [] { return pickFiles(FileType::any); };
    return picker;
}

}  // namespace ShellHooks

}  // namespace kx
