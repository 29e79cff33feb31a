/*
 * Each fake answers at once from its public fields and writes down what it was asked, so a test
 * sets the fields, runs the service and then reads the records. FakePorts owns one set of fakes
 * and hands shared pointers to them out through ports(), so the test and the service work on the
 * same objects. The failure flags are read during each call and can be switched between calls.
 * Calls made to fail are still recorded, with `posted` as the exception.
 */
#pragma once

// Recording stand-ins for everything the notification service reaches.

#include "shared/notifications/notification_ports.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velora::test {

class FakeNotifications final : public LocalNotifications {
public:
    struct Posted {
        qint64 id;
        QString title;
        QString body;
        QString payload;
    };

    QCoro::Task<bool> initialize(ClickHandler onClick) override {
        ++initializeCalls;
        // Kept even when initialization is told to fail; a test calls `click` itself to act as the
        // user clicking a notification.
        click = std::move(onClick);
        co_return !failInitialize;
    }
    bool isAvailable() const override { return true; }
    QCoro::Task<bool> show(qint64 id, QString title, QString body, QString payload) override {
        // Logged before the failure check, so one refused show leaves "show" in `log` and nothing
        // in `posted`.
        log << QStringLiteral("show");
        if (failShow) co_return false;
        posted.push_back({id, title, body, payload});
        co_return true;
    }
    // Leaves `posted` as it is: that list holds every notification shown so far, not those still
    // on screen.
    QCoro::Task<bool> cancelAll() override {
        log << QStringLiteral("cancel");
        if (failCancel) co_return false;
        co_return true;
    }
    QCoro::Task<bool> requestPermission() override { co_return grantPermission; }

    ClickHandler click;
    int initializeCalls = 0;
    bool failInitialize = false;
    bool failShow = false;
    bool failCancel = false;
    bool grantPermission = true;
    QList<Posted> posted;
    QStringList log;  // "show" and "cancel" in call order
};

class FakeTray final : public NotificationTray {
public:
    // A returned text is the error and nullopt means success; setToolTip() answers the same way.
    std::optional<QString> setIcon(const QString& assetPath) override {
        icons << assetPath;
        if (failIcon) return QStringLiteral("tray gone");
        return std::nullopt;
    }
    std::optional<QString> setToolTip(const QString& text) override {
        toolTips << text;
        if (failToolTip) return QStringLiteral("tray gone");
        return std::nullopt;
    }
    // The last text asked for, even if setting it failed; empty before the first call.
    QString toolTip() const { return toolTips.isEmpty() ? QString() : toolTips.last(); }

    QStringList icons;
    QStringList toolTips;
    bool failIcon = false;
    bool failToolTip = false;
};

class FakeNavigator final : public NotificationNavigator {
public:
    bool hasContext() const override { return context; }
    // The bottom page has nothing under it: the initial stack of one gives false, and one push
    // makes it true.
    bool canPop() const override { return stack.size() > 1; }
    // Doesn't consult canPop() itself. Popping the last page would leave the stack empty, and
    // replace() and a further pop() need at least one entry.
    void pop() override {
        calls << QStringLiteral("pop");
        stack.removeLast();
    }
    void push(const QString& location) override {
        calls << QStringLiteral("push ") + location;
        stack << location;
    }
    void replace(const QString& location) override {
        calls << QStringLiteral("replace ") + location;
        stack.last() = location;
    }

    bool context = true;
    QStringList stack{QStringLiteral("/conversation")};
    QStringList calls;
};

class FakeSound final : public NotificationSound {
public:
    void play() override { ++plays; }
    int plays = 0;
};

class FakeBadge final : public NotificationBadgeChannel {
public:
    // The count is recorded first, so `counts` also holds those answered with notImplemented.
    QCoro::Task<MethodReply> setBadgeCount(qint64 count) override {
        counts << count;
        co_return fail ? MethodReply::notImplemented() : MethodReply::success(true);
    }
    QList<qint64> counts;
    bool fail = false;
};

class FakeWindow final : public NotificationWindow {
public:
    std::optional<bool> isFocused() const override { return focused; }
    // Counts failed attempts too, and leaves `focused` unchanged; a test that needs the window
    // focused afterwards sets it.
    std::optional<QString> restore() override {
        ++restores;
        if (failRestore) return QStringLiteral("no window");
        return std::nullopt;
    }
    bool isMediaPreviewOpen() const override { return mediaPreviewOpen; }

    std::optional<bool> focused = false;  // nothing: the focus cannot be read
    bool mediaPreviewOpen = false;
    bool failRestore = false;
    int restores = 0;
};

class FakePreferences final : public NotificationPreferences {
public:
    bool isSoundEnabled() const override { return soundEnabled; }
    bool hasPromptedPermission() const override { return prompted; }
    void setPromptedPermission() override { prompted = true; }
    bool soundEnabled = true;
    bool prompted = false;
};

// Not among the fakes FakePorts holds, so a test creates it separately.
class FakeChat final : public NotificationChatAccess {
public:
    std::optional<QString> openConversationId() const override { return open; }
    void reloadMessages(const QString& conversationId) override { reloads << conversationId; }
    std::optional<QString> open;
    QStringList reloads;
};

// One set of fakes, installed as the notification service's ports.
struct FakePorts {
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
    std::shared_ptr<FakeNavigator> navigator = std::make_shared<FakeNavigator>();
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    std::shared_ptr<FakeBadge> badge = std::make_shared<FakeBadge>();
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    int settingsOpened = 0;
    bool settingsOpen = true;

    NotificationPorts ports() {
        NotificationPorts p;
        p.notifications = notifications;
        p.tray = tray;
        p.navigator = navigator;
        p.sound = sound;
        p.badge = badge;
        p.window = window;
        p.preferences = preferences;
        // Captures this object, not a copy: it must stay alive and in place while the ports may
        // call openSettings. A copy of FakePorts would share the fakes but keep its own
        // `settingsOpened`.
        p.openSettings = [this] {
            ++settingsOpened;
            return settingsOpen;
        };
        return p;
    }
};

}  // namespace velora::test
