#pragma once

#include "core/storage/preference_store.h"
#include "core/storage/user_storage.h"
#include "features/notification/presentation/providers/system_notification_provider.h"
#include "notify_fakes.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTimer>

#include <memory>
#include <optional>

namespace velora::test {

// Canned answers of the REST client by path, and the paths asked for.
struct FakeRest {
    QHash<QString, ApiResult> answers;  // an unknown path fails
    QStringList asked;

    NotificationApi::Get get() {
        return [this](QString path) -> QCoro::Task<ApiResult> {
            asked << path;
            // Answers come on a later turn of the event loop, as over the network.
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
            if (answers.contains(path)) co_return answers.value(path);
            ApiError error;
            error.kind = ApiError::Kind::ConnectionError;
            error.message = QStringLiteral("offline");
            co_return ApiResult::failure(error);
        };
    }
    void version(QJsonValue data) { answers.insert(QStringLiteral("/customer/notice/version"), ApiResult::success(data)); }
    void list(const QJsonArray& notices) {
        answers.insert(QStringLiteral("/customer/notice/entry"), ApiResult::success(notices));
    }
    void failList() { answers.remove(QStringLiteral("/customer/notice/entry")); }
    int listRequests() const { return int(asked.count(QStringLiteral("/customer/notice/entry"))); }
};

// One upsert of the notices row.
struct RowCall {
    std::optional<qint64> time;
    std::optional<QString> title;
    int unread;
};

QJsonObject notice(const QString& id, qint64 createdAt, const QString& title = {}, QJsonValue type = 1,
                   const QString& content = QStringLiteral("<p>body</p>"));

// The notices state over a preference store of its own, a fake REST client
// and the notification service's recording ports.
class NotificationFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh notifier over the same store (as after a restart).
    void rebuild();
    void run(QCoro::Task<> task);

    QTemporaryDir dir_;
    std::unique_ptr<PreferenceStore> store_;
    std::unique_ptr<UserStorage> storage_;
    FakeRest rest_;
    FakePorts ports_;
    QList<RowCall> rows_;
    std::unique_ptr<SystemNotificationNotifier> notices_;
};

}  // namespace velora::test
