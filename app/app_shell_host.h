#pragma once

#include "app/design_wiring.h"
#include "app/settings/settings_host.h"
#include "app/shell_host.h"

namespace kx {

// The screens the shell opens, as the program has them: the design page with the application's
// design host, the settings screen, the platform's file picker, and the root view's language
// switch reached through FactoryApp.
class AppShellHost : public ShellHost, public SettingsHost {
public:
    QWidget* creationPage(const CreationRequest& request) override;
    QWidget* settingsPage(QWidget* context) override;
    bool isCreationPreviewShown() override;
    QFuture<std::optional<FilePickerResult>> pickAlbumFiles() override;
    EngraveSession& engraveSession() override { return design_.host().engraver.engraveSession(); }

    void updateLocale(const AppLocale& locale) override;
    bool openUrl(const QUrl& url) override;

    AppDesignHost& designHost() { return design_; }

private:
    AppDesignHost design_;
};

}  // namespace kx
