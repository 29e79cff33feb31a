/*
 * Runs the desktop notification layer and the launcher badge against a private D-Bus, with a fake
 * service and a recorder on connections of their own. Calls go from the layer to the service, and
 * clicks come back as signals that the layer maps to the payload given with the notification.
 * Signals arrive through the event loop, so the tests wait for them before checking. The last
 * tests put the layer under NotificationUtil, whose state is static and is reset before and after
 * use.
 */
#include "notify_fakes.h"
#include "private_bus.h"

#include "platform/clock/clock.h"
#include "platform/desktop/freedesktop_notifications.h"
#include "platform/desktop/launcher_badge.h"
#include "shared/notifications/notification_util.h"
#include "test_util.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace velora {
namespace {

using test::FakeNotificationService;
using test::PrivateBus;

// A private bus per test, a fake notification service on its own connection
// and the layer under test on another.
class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning());
        // Two connections give the service and the layer different names on the bus, so the sender
        // of a signal can be told apart as between real programs.
        serviceBus = bus.connect(QStringLiteral("service"));
        clientBus = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(serviceBus.isConnected());
        ASSERT_TRUE(clientBus.isConnected());
    }

    // Kept out of SetUp so that a test can start the layer with no service, or publish one later.
    // The default capabilities leave out "body-markup".
    void publishService(QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")}) {
        service = std::make_unique<FakeNotificationService>(std::move(capabilities));
        ASSERT_TRUE(service->publish(serviceBus));
    }
    // Initialises the layer; clicks land in `clicked`.
    void startLayer() {
        layer = std::make_unique<FreedesktopNotifications>(clientBus);
        ASSERT_TRUE(test::run(layer->initialize([this](const QString& payload) { clicked << payload; })));
    }

    // Declared first and so destroyed last, after the connections, the service and the layer that
    // use it.
    PrivateBus bus;
    // QDBusConnection has no default constructor; SetUp replaces both of these.
    QDBusConnection serviceBus{QString()};
    QDBusConnection clientBus{QString()};
    std::unique_ptr<FakeNotificationService> service;
    std::unique_ptr<FreedesktopNotifications> layer;
    QStringList clicked;
};

TEST_F(FreedesktopNotificationsTest, PostsAndCarriesTheClickedPayloadBack) {
    publishService();
    startLayer();
    EXPECT_TRUE(layer->isAvailable());
    EXPECT_TRUE(test::run(layer->requestPermission()));

    // The payload holds & and #, which would not survive if it were treated as part of a URL on
    // its way back.
    ASSERT_TRUE(test::run(layer->show(1'700'000'000, QStringLiteral("张三"), QStringLiteral("<b>hi</b> & bye"),
                                      QStringLiteral("c2c_u1&x#y"))));
    ASSERT_EQ(service->notified.size(), 1);
    const FakeNotificationService::Posted& posted = service->notified[0];
    EXPECT_EQ(posted.summary, QStringLiteral("张三"));
    EXPECT_EQ(posted.body, QStringLiteral("<b>hi</b> & bye"));  // no markup support: sent as typed
    EXPECT_EQ(posted.actions.value(0), QStringLiteral("default"));

    // The signal names the id the service gave out, which the layer has to match to its own
    // notification.
    Q_EMIT service->ActionInvoked(posted.id, QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return !clicked.isEmpty(); }));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("c2c_u1&x#y")});
}

TEST_F(FreedesktopNotificationsTest, IgnoresClicksItDidNotPostOrThatOthersSend) {
    publishService();
    startLayer();
    ASSERT_TRUE(test::run(layer->show(1, QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("group_g1"))));
    const uint id = service->notified[0].id;

    // The same signal from a connection that does not own the service name.
    QDBusConnection intruder = bus.connect(QStringLiteral("intruder"));
    QDBusMessage spoof = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
    // The id and the action are the real ones, so the sender is all that sets this signal apart
    // from a true click.
    spoof << id << QStringLiteral("default");
    ASSERT_TRUE(intruder.send(spoof));
    // A round trip on the intruder's connection: the bus has passed its
    // signal on before it answers, so the signal reaches us before anything
    // the service sends next.
    intruder.interface()->isServiceRegistered(QStringLiteral("org.example.Nothing"));
    Q_EMIT service->ActionInvoked(id + 100, QStringLiteral("default"));  // not ours
    Q_EMIT service->ActionInvoked(id, QStringLiteral("other"));            // not our action
    Q_EMIT service->ActionInvoked(id, QStringLiteral("default"));          // the real click, last
    ASSERT_TRUE(test::waitUntil([&] { return !clicked.isEmpty(); }));
    // Signals from one connection arrive in the order they were sent. Once the last has been
    // handled, the ones before it have been too, so a single entry shows that they were ignored.
    EXPECT_EQ(clicked, QStringList{QStringLiteral("group_g1")});
}

TEST_F(FreedesktopNotificationsTest, CancelWithdrawsWhatIsStanding) {
    publishService();
    startLayer();
    ASSERT_TRUE(test::run(layer->show(1, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("c2c_a"))));
    ASSERT_TRUE(test::run(layer->show(2, QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("c2c_b"))));
    const uint first = service->notified[0].id;
    const uint second = service->notified[1].id;
    // The user closes the first one; the service says so.
    Q_EMIT service->NotificationClosed(first, 2);
    // Wait for the layer to hear of the closing; a cancel before that would try to close the first
    // one as well.
    ASSERT_TRUE(test::waitUntil([&] { return layer->standingCount() == 1; }));

    EXPECT_TRUE(test::run(layer->cancelAll()));
    // Only the second was still standing, so the service is asked to close just that one.
    EXPECT_EQ(service->closed, QList<uint>{second});
    EXPECT_EQ(layer->standingCount(), 0);
    // A click on a withdrawn notification leads nowhere; one on the next does.
    ASSERT_TRUE(test::run(layer->show(3, QStringLiteral("C"), QStringLiteral("3"), QStringLiteral("c2c_c"))));
    // Sent before the click on the third, so it has been handled by the time that click lands.
    Q_EMIT service->ActionInvoked(second, QStringLiteral("default"));
    Q_EMIT service->ActionInvoked(service->notified[2].id, QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return !clicked.isEmpty(); }));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("c2c_c")});
}

TEST_F(FreedesktopNotificationsTest, EscapesTheBodyWhereTheServiceReadsMarkup) {
    publishService({QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
    startLayer();
    ASSERT_TRUE(test::run(layer->show(1, QStringLiteral("<i>T</i>"), QStringLiteral("<a href=\"x\">y</a> & z"),
                                      QStringLiteral("c2c_1"))));
    ASSERT_EQ(service->notified.size(), 1);
    // The ampersand of the text is escaped once and those of the new entities are not escaped
    // again: "& z" becomes "&amp; z", not "&amp;amp; z".
    EXPECT_EQ(service->notified[0].body, QStringLiteral("&lt;a href=&quot;x&quot;&gt;y&lt;/a&gt; &amp; z"));
    EXPECT_EQ(service->notified[0].summary, QStringLiteral("<i>T</i>"));  // the summary is never markup
}

TEST_F(FreedesktopNotificationsTest, EscapesTheBodyWhenTheCapabilitiesCannotBeRead) {
    publishService({QStringLiteral("body"), QStringLiteral("actions")});
    // Set before the layer starts, so it cannot have read the capabilities already.
    service->failCapabilities = true;
    startLayer();
    ASSERT_TRUE(test::run(layer->show(1, QStringLiteral("T"), QStringLiteral("<b>x</b><img src=x>"), QStringLiteral("c2c_1"))));
    ASSERT_EQ(service->notified.size(), 1);
    // With the capabilities unknown the body is escaped as if markup were read. At worst the user
    // sees entities, but the text cannot turn into a tag or an image.
    EXPECT_EQ(service->notified[0].body, QStringLiteral("&lt;b&gt;x&lt;/b&gt;&lt;img src=x&gt;"));
}

TEST_F(FreedesktopNotificationsTest, WithoutTheServiceItIsUnavailableAndQuiet) {
    startLayer();
    EXPECT_FALSE(layer->isAvailable());
    EXPECT_FALSE(test::run(layer->requestPermission()));
    // Having no service is not a failure of the call: show and cancelAll answer true and do
    // nothing visible. Only isAvailable and requestPermission tell the difference.
    EXPECT_TRUE(test::run(layer->show(1, QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("c2c_1"))));
    EXPECT_TRUE(test::run(layer->cancelAll()));

    // The service appears later: the layer follows its owner.
    publishService();
    // The layer is not initialised again; it learns of the service from the bus, which takes a
    // turn of the event loop.
    ASSERT_TRUE(test::waitUntil([&] { return layer->isAvailable(); }));
    ASSERT_TRUE(test::run(layer->show(1, QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("c2c_1"))));
    // The earlier show was not kept for later, so only the new one arrives.
    EXPECT_EQ(service->notified.size(), 1);
}

TEST_F(FreedesktopNotificationsTest, AClickOnABannerOpensTheChatThroughTheService) {
    publishService();
    test::FakePorts fakes;
    NotificationPorts ports = fakes.ports();
    // Only this port is real. The navigator and the window stay fakes, which record where the
    // click leads.
    ports.notifications = std::make_shared<FreedesktopNotifications>(clientBus);
    NotificationUtil::resetForTest();
    NotificationUtil::setPorts(ports);
    ASSERT_TRUE(test::run(NotificationUtil::initialize()));

    test::run(NotificationUtil::showNotification(QStringLiteral("张三"), QStringLiteral("你好"),
                                                 QStringLiteral("c2c_u1")));
    ASSERT_EQ(service->notified.size(), 1);
    Q_EMIT service->ActionInvoked(service->notified[0].id, QStringLiteral("default"));
    ASSERT_TRUE(test::waitUntil([&] { return !fakes.navigator->calls.isEmpty(); }));
    // The payload "c2c_u1" comes back from the bus and becomes the conversationID of the route.
    EXPECT_EQ(fakes.navigator->calls.last(), QStringLiteral("replace /chat?conversationID=c2c_u1"));
    EXPECT_EQ(fakes.window->restores, 1);
    // The service is static and would otherwise keep this test's ports and bus connection into the
    // next test.
    NotificationUtil::resetForTest();
}

TEST_F(FreedesktopNotificationsTest, LauncherBadgeSignalsTheCount) {
    QDBusConnection dock = bus.connect(QStringLiteral("dock"));
    test::SignalRecorder listener;
    // The recorder must be listening before the first count is sent, as D-Bus does not repeat
    // signals for late listeners.
    ASSERT_TRUE(dock.connect(QString(), QString::fromLatin1(LauncherBadge::kPath),
                             QString::fromLatin1(LauncherBadge::kInterface), QStringLiteral("Update"), &listener,
                             SLOT(record(QDBusMessage))));
    // A round trip on the same connection: the bus has the match rule after it.
    dock.interface()->isServiceRegistered(QStringLiteral("org.example.Nothing"));

    LauncherBadge badge(clientBus, QStringLiteral("velora"));
    EXPECT_TRUE(badge.setCount(7));
    // A negative count goes out as 0 with the badge hidden.
    EXPECT_TRUE(badge.setCount(-2));
    ASSERT_TRUE(test::waitUntil([&] { return listener.messages.size() == 2; }));
    struct Update {
        QString uri;
        QVariantMap properties;
    };
    QList<Update> updates;
    // The map arrives still packed as a QDBusArgument inside the variant, so it has to be unpacked
    // with qdbus_cast before its values can be read.
    for (const QDBusMessage& m : listener.messages)
        updates.push_back({m.arguments().value(0).toString(), qdbus_cast<QVariantMap>(m.arguments().value(1))});
    EXPECT_EQ(updates[0].uri, QStringLiteral("application://velora.desktop"));
    EXPECT_EQ(updates[0].properties.value(QStringLiteral("count")).toLongLong(), 7);
    EXPECT_TRUE(updates[0].properties.value(QStringLiteral("count-visible")).toBool());
    EXPECT_EQ(updates[1].properties.value(QStringLiteral("count")).toLongLong(), 0);
    EXPECT_FALSE(updates[1].properties.value(QStringLiteral("count-visible")).toBool());
}

// ---- no session bus at all ------------------------------------------------

TEST(NoSessionBusTest, TheLayerReportsItselfUnavailableAndTheServiceGoesOn) {
    // Nothing listens at this path, so Qt hands back a connection that is not connected.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("velora-no-bus"));
    ASSERT_FALSE(none.isConnected());
    auto layer = std::make_shared<FreedesktopNotifications>(none);
    EXPECT_FALSE(LauncherBadge(none).setCount(3));

    ScopedVirtualClock clock;
    test::FakePorts fakes;
    NotificationPorts ports = fakes.ports();
    ports.notifications = layer;
    NotificationUtil::resetForTest();
    NotificationUtil::setPorts(ports);
    // Initialising succeeds even though the layer has no bus; a desktop without one must not stop
    // the rest.
    ASSERT_TRUE(test::run(NotificationUtil::initialize()));
    EXPECT_FALSE(layer->isAvailable());
    EXPECT_FALSE(test::run(NotificationUtil::requestPermissions()));

    test::run(NotificationUtil::showNotification(QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("c2c_1")));
    // Tool-tip, sound and flashing go through other ports, so they still work when no banner can
    // be posted.
    EXPECT_EQ(fakes.tray->toolTip(), QStringLiteral("T: B"));
    EXPECT_EQ(fakes.sound->plays, 1);
    EXPECT_TRUE(NotificationUtil::isFlashing());
    test::run(NotificationUtil::cancelAll());
    EXPECT_EQ(NotificationUtil::desktopUnreadCount(), 0);
    NotificationUtil::resetForTest();
    // Qt keeps named connections in a list for the whole process, so this one is removed by its
    // name.
    QDBusConnection::disconnectFromBus(QStringLiteral("velora-no-bus"));
}

}  // namespace
}  // namespace velora
