/*
 * Builds a notices notifier on a preference store in a temporary directory, a fake REST client and
 * recording ports, and takes it down after each test. Sign-in and the notification service come
 * before the notifier, and each row it reports lands in rows_.
 */
#include "notification_fixture.h"

#include "shared/notifications/notification_util.h"
#include "test_util.h"

namespace velora::test {

QJsonObject notice(const QString& id, qint64 createdAt, const QString& title, QJsonValue type,
                   const QString& content) {
    return QJsonObject{{"id", id},           {"title", title}, {"content", content},
                       {"type", type},       {"createdAt", createdAt}};
}

void NotificationFixture::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_unique<PreferenceStore>(dir_.filePath(QStringLiteral("prefs.json")));
    storage_ = std::make_unique<UserStorage>(*store_, dir_.path());
    ASSERT_TRUE(storage_->setLoggedIn(true));
    NotificationUtil::resetForTest();
    NotificationUtil::setPorts(ports_.ports());
    ASSERT_TRUE(test::run(NotificationUtil::initialize()));
    rebuild();
}

void NotificationFixture::TearDown() {
    // The notifier goes before the service's static state is reset.
    notices_.reset();
    NotificationUtil::resetForTest();
}

void NotificationFixture::rebuild() {
    // rows_ is not cleared here, so a test that counts rows after a rebuild still sees the earlier
    // ones.
    notices_ = std::make_unique<SystemNotificationNotifier>(
        *storage_, NotificationApi(rest_.get()),
        [this](std::optional<qint64> time, std::optional<QString> title, int unread) {
            rows_.append({time, title, unread});
        });
}

void NotificationFixture::run(QCoro::Task<> task) { test::run(std::move(task)); }

}  // namespace velora::test
