#pragma once
#include <QObject>

class QSocketNotifier;
class QWidget;

namespace kestrom {

// Closes a window as if the user had closed it when the process receives SIGTERM, SIGINT or
// SIGHUP (a desktop logging out, a service manager, Ctrl+C in a terminal), so that what Kestrom
// saves on closing (the settings file) is saved then too. A signal handler may do almost
// nothing, so it only writes a byte to a pipe; the event loop reads it and closes the window.
class CloseOnSignal : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the life of the object; one object per process.
    explicit CloseOnSignal(QWidget& window);
    ~CloseOnSignal() override;

private:
    QWidget& window_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kestrom
