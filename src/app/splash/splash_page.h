#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/state/provider_container.h"

#include <QCoroTask>

namespace velora {

class ProviderContainer;

// The first page of the main window ("/splash"): prepares the chat SDK, signs
// out a session left by an earlier run and always goes on to "/welcome".
// Drawn at the text scale 1 whatever the user's font scale.
class SplashPage : public QWidget {
    Q_OBJECT
public:
    // Without a container the page uses its window's (or the root one) when
    // its sequence starts.
    explicit SplashPage(ProviderContainer* container = nullptr, QWidget* parent = nullptr);

    static constexpr int kTrackingRetryMs = 500;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> initApp();

    QPointer<ProviderContainer> container_;
    bool started_ = false;
};

// The platform's app-tracking authorisation status; this desktop has none to
// ask, so it answers "notSupported".
QString trackingAuthorizationStatus();

// Registers "/splash" with the application router.
void registerSplashRoute();

}  // namespace velora
