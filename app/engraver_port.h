#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "device/serial_transport.h"

namespace kx {

// Lets the program reach a simulated engraver on a pseudo-terminal, so it can be shown and tested
// without hardware. Only the one path given is ever added; the system's ports are listed as usual.
namespace EngraverPort {

// "--engraver-port PATH" (or "--engraver-port=PATH") wins over the environment's KX_ENGRAVER_PORT.
// None when neither names a path.
std::optional<QString> fromArguments(const QStringList& arguments, const QProcessEnvironment& environment);

// Adds the port to every serial transport the shell makes from now on. The path must name an
// existing device node; false (and nothing added) otherwise.
bool use(const QString& path);
// Forgets the added port; for tests.
void clear();
std::optional<QString> current();

}  // namespace EngraverPort

// The system's serial ports plus the engraver port added above, if any.
class ShellSerialBackend : public SerialBackend {
public:
    QStringList listPortNames() override;
    std::optional<SerialPortInfo> portInfo(const QString& name) override;
    std::unique_ptr<SerialConnection> open(const QString& name, QString* error) override;

private:
    bool isAddedPort(const QString& name) const;
};

// The backend of every serial transport the shell makes.
std::shared_ptr<SerialBackend> shellSerialBackend();

}  // namespace kx
