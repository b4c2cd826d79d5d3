/*
 * Checks for the driver store folder and, if it is absent, runs the installer as a child process
 * whose two signal handlers log the outcome and release the process object.
 */
#include "app/serial_driver_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

#include "foundation/file_log/log_ex.h"
#include "foundation/log/l.h"
#include "foundation/nav/state_ex.h"
#include "ui_kit/l10n/tq_module.h"

namespace kx::SerialDriverCheck {

bool isNeeded() {
#if defined(Q_OS_WIN)
    return true;
#else
    return false;
#endif
}

Paths defaultPaths() {
    return Paths{QStringLiteral("C:\\Windows\\System32\\DriverStore\\FileRepository\\"
                                "ch341ser.inf_amd64_b749b091e0bcebdd"),
                 QDir(QCoreApplication::applicationDirPath())
                     .absoluteFilePath(QStringLiteral("driver/CH341SER/SETUP.EXE"))};
}

void run(QObject* owner, const Paths& paths, std::function<void(const QString& text)> toast) {
    // An existing folder counts as an installed driver: no notice is shown and no process is
    // started.
    if (QFileInfo(paths.driverFolder).isDir()) return;
    QPointer<QObject> guard(owner);
    if (guard && toast) toast(TQModule::missingCh340());
    auto* process = new QProcess(owner);
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, paths](QProcess::ProcessError error) {
            // A process that failed to start never emits finished, so this handler must log and
            // release it. Other errors are left to the finished handler; a crash, for instance,
            // arrives there as an exit status other than NormalExit.
            if (error != QProcess::FailedToStart) return;
            LogEx::writeToLog(
                QStringLiteral("CH340驱动安装失败: %1 (%2)").arg(paths.installer, process->errorString()),
                LogEx::kBleLog, 5);
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::finished, process,
                     [process, guard, toast](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // A crash or a nonzero exit code counts as a failed install.
                         if (status != QProcess::NormalExit || exitCode != 0) {
                             LogEx::writeToLog(QStringLiteral("CH340驱动安装失败."), LogEx::kBleLog);
                             return;
                         }
                         postDelayCallback(
                             [guard, toast] {
                                 // The guard is tested here again because the owner can be
                                 // destroyed during the 2 s delay.
                                 if (guard && toast) toast(TQModule::installCh340());
                             },
                             2000, guard.data());
                     });
    process->start(paths.installer, {QStringLiteral("/S")});
}

}  // namespace kx::SerialDriverCheck
