#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace velora {

// SIGTERM delivered as a call on the UI thread: the signal handler only
// writes a byte to a socket pair, which the event loop reads. While one
// watcher lives, SIGTERM no longer ends the process at once; a second SIGTERM
// reaches the handler again.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TerminationSignal() override;

    // Whether the handler could be installed.
    bool isWatching() const { return notifier_ != nullptr; }

private:
    void readSignal();

    std::function<void()> onTerminate_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace velora
