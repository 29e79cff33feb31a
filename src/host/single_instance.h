#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace velora {

// One client per data directory: the first start listens on a local socket
// named after its data directory (in the per-user runtime directory); a
// second start with the same data directory asks the first to bring its main
// window to the front and then ends. Clients with separate data directories
// run side by side.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, Secondary };

    // `dataDir`: the client's data directory; `socketDir`: where the socket
    // lives (the runtime directory when empty).
    explicit SingleInstance(QString dataDir, QString socketDir = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Primary: this process now answers later starts. Secondary: a running
    // client was told to come to the front; this process should end.
    Role claim();

    // Run in the primary when a later start asks for the window.
    void setActivationHandler(std::function<void()> handler) { onActivate_ = std::move(handler); }

    QString socketPath() const { return socketPath_; }

private:
    bool listen();
    bool tellRunning();
    void acceptConnections();

    QString socketPath_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onActivate_;
};

}  // namespace velora
