/*
 * Holds at most one extra port path in a static and steers a serial backend by it. A path found by
 * fromArguments goes to use, which checks it, registers it with the pseudo-terminal backend and
 * stores it. ShellSerialBackend compares names with the stored path at each call and passes the
 * work to one of two backends, so it keeps no state of its own and a changed path counts from the
 * next call.
 */
#include "app/engraver_port.h"

#include <QFileInfo>

#include "device/lib_serial_port_backend.h"
#include "device/pty_serial_backend.h"
#include "foundation/log/l.h"

namespace kx {

namespace {
std::optional<QString>& addedPort() {
    static std::optional<QString> port;
    return port;
}
}  // namespace

namespace EngraverPort {

std::optional<QString> fromArguments(const QStringList& arguments, const QProcessEnvironment& environment) {
    static const QString option = QStringLiteral("--engraver-port");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The option as the last argument, or before an empty one, names no path: the scan goes on
        // and may end at the environment variable.
        if (argument == option && i + 1 < arguments.size() && !arguments.at(i + 1).isEmpty())
            return arguments.at(i + 1);
        // The option has 15 characters, so "--engraver-port=/dev/pts/3" is cut at 16 and gives
        // "/dev/pts/3". With nothing after the equals sign it is passed over.
        if (argument.startsWith(option + QLatin1Char('=')) && argument.size() > option.size() + 1)
            return argument.mid(option.size() + 1);
    }
    const QString fromEnvironment = environment.value(QStringLiteral("KX_ENGRAVER_PORT"));
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return std::nullopt;
}

bool use(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) {
        L::w(QStringLiteral("Engraver port not found: ") + path);
        return false;
    }
    const QString absolute = info.absoluteFilePath();
    // Cleared only after the checks: a refused path leaves the earlier port in place, an accepted
    // one replaces it.
    clear();
    PtySerialBackend::addPort(absolute);
    addedPort() = absolute;
    L::i(QStringLiteral("Engraver port added: ") + absolute);
    return true;
}

void clear() {
    // The backend needs the path to remove, so the stored value is reset only afterwards.
    if (addedPort()) PtySerialBackend::removePort(*addedPort());
    addedPort().reset();
}

std::optional<QString> current() {
    return addedPort();
}

}  // namespace EngraverPort

bool ShellSerialBackend::isAddedPort(const QString& name) const {
    return addedPort() && *addedPort() == name;
}

QStringList ShellSerialBackend::listPortNames() {
    QStringList names = LibSerialPortBackend().listPortNames();
    if (addedPort()) {
        // Of the pseudo-terminal backend's names only the stored path gets in, and not a second
        // time if the system lists it already.
        for (const QString& name : PtySerialBackend().listPortNames())
            if (isAddedPort(name) && !names.contains(name)) names.append(name);
    }
    return names;
}

std::optional<SerialPortInfo> ShellSerialBackend::portInfo(const QString& name) {
    if (isAddedPort(name)) return PtySerialBackend().portInfo(name);
    return LibSerialPortBackend().portInfo(name);
}

std::unique_ptr<SerialConnection> ShellSerialBackend::open(const QString& name, QString* error) {
    if (isAddedPort(name)) return PtySerialBackend().open(name, error);
    return LibSerialPortBackend().open(name, error);
}

std::shared_ptr<SerialBackend> shellSerialBackend() {
    static const auto backend = std::make_shared<ShellSerialBackend>();
    return backend;
}

}  // namespace kx
