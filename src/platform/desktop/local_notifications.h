#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

namespace velora {

// The desktop's local-notification facility: posts, cancels and reports
// clicks with the payload the notification was posted with.
//
// A facility whose service is missing reports itself unavailable; posting and
// cancelling then do nothing, and nothing else fails.
class LocalNotifications {
public:
    using ClickHandler = std::function<void(const QString& payload)>;

    virtual ~LocalNotifications() = default;

    // Sets the facility up and installs the click handler. False when the set-up
    // itself failed; a missing service is no failure (see isAvailable).
    virtual QCoro::Task<bool> initialize(ClickHandler onClick) = 0;
    virtual bool isAvailable() const = 0;

    // Posts one notification. `id` is ours; a facility may number its
    // notifications itself. False when the service refused or did not answer.
    virtual QCoro::Task<bool> show(qint64 id, QString title, QString body, QString payload) = 0;
    // Withdraws every notification this facility posted. False when the
    // service could not be reached.
    virtual QCoro::Task<bool> cancelAll() = 0;

    // Alert, sound and badge permission. Linux desktops ask the user nothing:
    // granted whenever the notification service is there.
    virtual QCoro::Task<bool> requestPermission() = 0;
};

}  // namespace velora
