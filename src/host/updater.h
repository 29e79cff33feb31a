#pragma once

#include "host/update_driver.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace velora {

class Engine;
struct AppConfig;

// The host program's updater. It reads the update feed, checks its detached
// Ed25519 signature against the configured public key before anything is
// shown, and tells the user when a newer version exists; "立即更新" opens the
// download page (http or https only). It never downloads or runs code.
class Updater : public QObject, public UpdateDriver {
    Q_OBJECT
public:
    enum class Outcome { Failed, Refused, UpToDate, UpdateAvailable };

    struct Settings {
        QString feedUrl;       // the feed; its signature is at the same URL plus ".sig"
        QString publicKeyPem;  // Ed25519 public key (SubjectPublicKeyInfo PEM)
    };
    // The engine whose window shows the updater's notices.
    using EngineProvider = std::function<Engine*()>;

    static constexpr auto kUpToDateText = "当前已是最新版本";
    static constexpr auto kFailedText = "检查更新失败，请稍后再试";

    // The updater of a deployment: none (after one log line) when the feed URL
    // or the public key setting is empty.
    static std::shared_ptr<Updater> create(const AppConfig& config);

    explicit Updater(Settings settings);

    // The main window unless set otherwise.
    void setEngineProvider(EngineProvider provider) { engineProvider_ = std::move(provider); }

    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;
    bool automaticallyChecksForUpdates() const override { return automaticChecks_; }
    void setAutomaticallyChecksForUpdates(bool on) { automaticChecks_ = on; }

    // A check is running, its notice included.
    bool isChecking() const { return checking_; }

Q_SIGNALS:
    // Each check's outcome, once it is known (before any notice is answered).
    void checked(velora::Updater::Outcome outcome);

private:
    void start(bool userStarted);
    QCoro::Task<> runCheck();
    void tellUser(Outcome outcome);
    Engine* engine() const;

    Settings settings_;
    EngineProvider engineProvider_;
    bool automaticChecks_ = true;
    bool checking_ = false;
    bool userStarted_ = false;
};

}  // namespace velora
