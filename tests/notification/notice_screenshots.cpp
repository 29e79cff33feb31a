// Screenshots of the notice list (a plain, a version and an article card)
// and of the detail page on a real display. Not a test: run it under Xvfb
// and look at the pictures.
//
//   xvfb-run -s "-screen 0 1280x800x24" notice_screenshots <out-dir>
#include "core/storage/preference_store.h"
#include "core/storage/user_storage.h"
#include "features/notification/presentation/pages/notification_detail_page.h"
#include "features/notification/presentation/pages/system_notification_page.h"
#include "features/notification/presentation/providers/system_notification_provider.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// The type is passed as a JSON value because the text "4" and the number 4 make different cards.
// The time counts back from now: 180 minutes is 10,800,000 ms ago.
QJsonObject notice(const char* id, qint64 minutesAgo, const QString& title, QJsonValue type, const QString& content) {
    return QJsonObject{{"id", QString::fromLatin1(id)},
                       {"title", title},
                       {"type", type},
                       {"content", content},
                       {"createdAt", QDateTime::currentMSecsSinceEpoch() - minutesAgo * 60'000}};
}

const QString kDetail = QStringLiteral(
    "<h3>服务器维护通知</h3><p>为了提供更稳定的服务，我们将于本周六 02:00 至 04:00 进行系统升级。</p>"
    "<p>维护期间消息收发可能出现延迟，给您带来的不便敬请谅解。</p>"
    "<p>详情请见 <a href=\"https://status.example.com\">服务状态页</a>。</p>");

// Plays the service, told apart by the end of the path. Any path that is neither the version nor
// the list gets the same detail notice, whatever id was asked for.
ApiResult answer(const QString& path) {
    if (path.endsWith(QLatin1String("/version"))) return ApiResult::success(1);
    if (path.endsWith(QLatin1String("/entry")))
        return ApiResult::success(QJsonArray{
            notice("n1", 60 * 26, QStringLiteral("欢迎使用 Velora"), "1", QString()),
            notice("n2", 60 * 3, QStringLiteral("Velora 2.3 版本已发布，修复了若干问题并提升了稳定性"), "4", QString()),
            notice("n3", 12, QString(), 4,
                   QStringLiteral("春季产品发布会回顾：新的群聊管理、消息搜索与多端同步能力全面上线，一起来看看吧")),
        });
    return ApiResult::success(notice("n9", 180, QStringLiteral("服务器维护通知"), 3, kDetail));
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the application and the stores are created, so that they start out with the
    // private folders.
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto out = test::outputFolder(argc, argv);
    if (!out) return 2;
    // Declared before the stores that keep their files in it, so it is removed only after they are
    // gone.
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("prefs.json")));
    UserStorage storage(store, dir.path());
    storage.setLoggedIn(true);
    // The coroutine takes the path by value, so its frame owns the string for as long as it runs.
    SystemNotificationNotifier notices(
        storage, NotificationApi([](QString path) -> QCoro::Task<ApiResult> { co_return answer(path); }),
        [](std::optional<qint64>, std::optional<QString>, int) {});
    // Nothing waits for this load here; the 800 ms before the first picture give it time to finish
    // in the event loop.
    notices.loadNotifications();

    auto* list = new SystemNotificationPage(&notices);
    list->resize(760, 760);
    list->show();
    auto* detail = new NotificationDetailPage(&notices, QStringLiteral("n9"));
    detail->resize(760, 560);

    // Both callbacks refer to locals of main by reference. That holds because they run inside
    // app.exec(), before main returns.
    QTimer::singleShot(800, [&]() {
        list->grab().save(*out + QStringLiteral("/notice_list.png"));
        detail->show();
        // The second wait starts only once the detail page is shown, which leaves it time to load
        // and lay out its text. Quitting after that picture ends the program.
        QTimer::singleShot(800, [&]() {
            detail->grab().save(*out + QStringLiteral("/notice_detail.png"));
            std::printf("saved to %s\n", qPrintable(*out));
            app.quit();
        });
    });
    return app.exec();
}
