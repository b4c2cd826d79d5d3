#pragma once

#include <QApplication>

namespace kx {

// The application object. Every event is delivered inside the guarded scope, so an exception thrown
// by a widget, a timer or queued work is recorded in "error.log" instead of ending the process.
class GlobalApplication : public QApplication {
    Q_OBJECT
public:
    GlobalApplication(int& argc, char** argv);
    // Asks the reads still on the workers to stop (ProgramEnd), waits them out and drops the
    // continuations they queued, before the application object goes (see the destructor).
    ~GlobalApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kx
