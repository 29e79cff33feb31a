/*
 * Drives the friend permissions, account cancellation and about pages as live widgets with
 * simulated clicks. PrivacyRouter puts the first two in a real Router whose other routes are stub
 * labels, so a test reads where navigation ended from currentLocation(). Sign-out is replaced by
 * steps that append to a shared log, which shows both their order and the route that was current
 * while logout and restore ran. The about page needs no router: its fixture swaps the process-wide
 * AppConfig and URL opener before building the page and puts both back afterwards.
 */
#include "core/config/app_config.h"
#include "features/profile/presentation/pages/about_page.h"
#include "features/settings/presentation/privacy_pages/account_cancellation_page.h"
#include "features/settings/presentation/privacy_pages/friend_permissions_page.h"
#include "platform/router/router.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace velora::test {
namespace {

// Fills the routes whose content does not matter to these tests, so that navigation to them needs
// no real page behind it.
QWidget* labelPage(const RouteState& state) {
    auto* label = new QLabel(state.location);
    label->setObjectName(QStringLiteral("stub"));
    return label;
}

// A router with the two pages and a welcome stub.
struct PrivacyRouter {
    // Declared before `router`, which gets a pointer to it: members are destroyed in reverse
    // order, so the router goes while the window still exists.
    QWidget window;
    std::unique_ptr<Router> router;
    // Held by shared_ptr because each step closure keeps its own copy of the pointer. The list
    // stays valid for a step even if that step outlives this struct.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();

    PrivacyRouter() {
        RouterConfig config;
        config.initialLocation = QStringLiteral("/home");
        config.routes.push_back(Route::page(QStringLiteral("/home"), QStringLiteral("home"), PageKind::Plain, labelPage));
        config.routes.push_back(Route::page(QStringLiteral("/welcome"), QStringLiteral("welcome"), PageKind::Plain, labelPage));
        config.routes.push_back(Route::page(QStringLiteral("/contact_blacklist"), QStringLiteral("contact_blacklist"),
                                            PageKind::Plain, labelPage));
        config.routes.push_back(Route::page(QStringLiteral("/friend_permissions"), QStringLiteral("friend_permissions"),
                                            PageKind::Plain, [](const RouteState&) -> QWidget* { return new FriendPermissionsPage; }));
        config.routes.push_back(Route::page(QStringLiteral("/account_cancellation"), QStringLiteral("account_cancellation"),
                                            PageKind::Plain, [](const RouteState&) -> QWidget* {
                                                return new AccountCancellationPage(nullptr);
                                            }));
        // The router has to exist before the layout below can take its view().
        router = std::make_unique<Router>(config, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(router->view());
        window.resize(600, 700);
        window.show();
    }

    // Pushes the route, lets pending events run and then reads the current page. The result is
    // null if another kind of page is on top, so callers assert it before use.
    AccountCancellationPage* openCancellation() {
        router->push(QStringLiteral("/account_cancellation"));
        QCoreApplication::processEvents();
        return qobject_cast<AccountCancellationPage*>(router->currentPage());
    }

    // Steps that record their names; those in `failing` throw after recording.
    AccountSignOutSteps recordingSteps(const QStringList& failing = {}) {
        // A factory: step("prepare") returns a coroutine function bound to that name. `failing` is
        // captured by value, so the caller's temporary list may be gone by the time the step runs.
        auto step = [log = log, failing](QString name) {
            // A coroutine lambda reads its captures from the closure object, not from the
            // coroutine frame, so the stored step must outlive its run. This body has no co_await,
            // so it reads nothing after a suspension of its own.
            return [log, failing, name]() -> QCoro::Task<> {
                log->append(name);
                // Throws only after the append, so a failing step still shows up in the log. The
                // exception is kept in the task and reaches whoever awaits it.
                if (failing.contains(name)) throw std::runtime_error("step failed");
                // With no co_await in the body, this co_return is what makes the lambda a
                // coroutine.
                co_return;
            };
        };
        AccountSignOutSteps steps;
        steps.prepareForAuth = step(QStringLiteral("prepare"));
        // Records the route as well as the name, for example "logout at /account_cancellation", so
        // the log tells whether navigation came before or after the step. `r` is a raw pointer:
        // these steps may run only while the PrivacyRouter is alive.
        steps.logout = [log = log, failing, r = router.get()]() -> QCoro::Task<> {
            log->append(QStringLiteral("logout at ") + r->currentLocation());
            if (failing.contains(QStringLiteral("logout"))) throw std::runtime_error("no server");
            co_return;
        };
        steps.restoreAfterAuth = [log = log, failing, r = router.get()]() -> QCoro::Task<> {
            log->append(QStringLiteral("restore at ") + r->currentLocation());
            if (failing.contains(QStringLiteral("restore"))) throw std::runtime_error("no window");
            co_return;
        };
        return steps;
    }
};

TEST(FriendPermissionsPageTest, TheOnlyRowOpensTheBlacklist) {
    PrivacyRouter r;
    r.router->push(QStringLiteral("/friend_permissions"));
    QCoreApplication::processEvents();
    auto* page = qobject_cast<FriendPermissionsPage*>(r.router->currentPage());
    ASSERT_TRUE(page);
    page->blacklistRow()->click();
    QCoreApplication::processEvents();
    // The target is a stub label, so this checks the navigation alone and needs no chat service or
    // blacklist data.
    EXPECT_EQ(r.router->currentLocation(), QStringLiteral("/contact_blacklist"));
}

// Goes through the dialog twice on the same page, first dismissing and then confirming, so it also
// shows that a dismissed dialog can be opened again.
TEST(AccountCancellationPageTest, ConfirmingSignsOutThenShowsTheWelcomePage) {
    PrivacyRouter r;
    AccountCancellationPage* page = r.openCancellation();
    ASSERT_TRUE(page);
    page->setSteps(r.recordingSteps());

    // "取消" does nothing.
    page->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(&r.window) != nullptr; }));
    ConfirmDialog* dialog = DialogUtil::openDialog(&r.window);
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>()) texts.append(l->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("提示")));
    EXPECT_TRUE(texts.contains(QStringLiteral("确认后7天内账号无登录行为账号将会自动注销")));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("确定"));
    // This is the dialog's own cancel button. page->cancelButton() is a different one: it asks to
    // cancel the account and opens the dialog.
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(&r.window) == nullptr; }));
    // Not even "prepare" was logged, so no step runs before the user confirms.
    EXPECT_TRUE(r.log->isEmpty());

    page->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return DialogUtil::openDialog(&r.window) != nullptr; }));
    DialogUtil::openDialog(&r.window)->confirmButton()->click();
    // The steps may still be running when click() returns, so wait for three entries before
    // comparing the whole list.
    ASSERT_TRUE(waitUntil([&] { return r.log->size() == 3; }));
    // The routes in the entries prove the order: logout runs while the cancellation page is still
    // current, and restore runs once /welcome has replaced it.
    EXPECT_EQ(*r.log, (QStringList{"prepare", "logout at /account_cancellation", "restore at /welcome"}));
}

TEST(AccountCancellationPageTest, EveryStepRunsWhateverFailsBeforeIt) {
    PrivacyRouter r;
    AccountCancellationPage* page = r.openCancellation();
    ASSERT_TRUE(page);
    page->setSteps(r.recordingSteps({QStringLiteral("prepare"), QStringLiteral("logout"), QStringLiteral("restore")}));
    // Calls the sign-out directly, without the dialog. All three steps throw, yet the log and the
    // final route must match those of a successful run, so no failure may stop the steps or the
    // navigation after it.
    run(page->performLogout());
    EXPECT_EQ(*r.log, (QStringList{"prepare", "logout at /account_cancellation", "restore at /welcome"}));
    EXPECT_EQ(r.router->currentLocation(), QStringLiteral("/welcome"));
}

class AboutPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config = AppConfig::builtIn();
        // Has a path and a query so that the tests can tell the host shown on the link from the
        // full address that a tap opens.
        config.downloadSiteUrl = QStringLiteral("https://get.example.org/velora/download?os=linux");
        // A valid address with a host but no web scheme: the link still shows files.example.org,
        // while a tap must open nothing.
        config.makerSiteUrl = QStringLiteral("ftp://files.example.org/");
        config.companyName = QStringLiteral("示例公司");
        config.rightsNotice = QStringLiteral("© 2025 示例公司");
        AppConfig::replace(config);
        // Records the address instead of starting a browser. The opener is static and captures
        // `this`, so TearDown has to clear it before the fixture object is destroyed.
        AboutPage::setUrlOpener([this](const QUrl& url) {
            opened_.append(url.toString());
            return true;
        });
        window_.resize(600, 900);
        auto* layout = new QVBoxLayout(&window_);
        // Built after the config and the opener are in place. The layout gives it window_ as
        // parent, which then deletes it, so page_ is only a borrowed pointer.
        page_ = new AboutPage;
        layout->addWidget(page_);
        window_.show();
        // Known text that matches neither host, so finding a host on the clipboard later means
        // that the page copied it during the test.
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        AboutPage::setUrlOpener(nullptr);
        AppConfig::replace(AppConfig::builtIn());
    }
    QString toast() { return ToastUtils::currentText(&window_); }

    QWidget window_;
    AboutPage* page_ = nullptr;
    QStringList opened_;
};

TEST_F(AboutPageTest, ShowsTheSettingsAndLinksByHost) {
    QStringList texts;
    for (QLabel* l : page_->findChildren<QLabel*>()) texts.append(l->text());
    // Each string must equal the full text of some label; a label that merely contains it does not
    // count.
    for (const char* expected : {"关于Velora", "Velora", "关于我们", "产品特色", "公司信息", "联系我们", "公司名称：",
                                 "示例公司", "成立时间：", "2025年", "使命：", "让沟通更简单", "愿景：",
                                 "成为最受信赖的即时通讯平台", "下载官网：", "公司官网：", "© 2025 示例公司",
                                 "• 即时消息：快速稳定的文字、语音、图片传输"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(page_->downloadLink()->text(), QStringLiteral("get.example.org"));
    EXPECT_EQ(page_->makerLink()->text(), QStringLiteral("files.example.org"));
    EXPECT_EQ(page_->findChild<QLabel*>(QStringLiteral("aboutLogo"))->size(), QSize(80, 80));
}

TEST_F(AboutPageTest, ATapOpensTheFullAddressOnlyForTheWeb) {
    QTest::mouseClick(page_->downloadLink(), Qt::LeftButton);
    EXPECT_EQ(opened_, (QStringList{"https://get.example.org/velora/download?os=linux"}));
    QTest::mouseClick(page_->makerLink(), Qt::LeftButton);  // ftp: not opened, nothing shown
    EXPECT_EQ(opened_.size(), 1);
    EXPECT_TRUE(toast().isEmpty());
    // Called directly, without a link. The refusal has to come before the opener, so the result is
    // false and the count below stays at 1.
    EXPECT_FALSE(AboutPage::openAddress(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(AboutPage::openAddress(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(opened_.size(), 1);
}

TEST_F(AboutPageTest, ALongPressOrRightClickCopiesOnlyTheHost) {
    QTest::mousePress(page_->downloadLink(), Qt::LeftButton);
    // qWait keeps the event loop running, so the hold timer can fire while the button is still
    // down.
    QTest::qWait(650);
    QTest::mouseRelease(page_->downloadLink(), Qt::LeftButton);
    EXPECT_TRUE(opened_.isEmpty());  // a long press is no tap
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("get.example.org"));
    EXPECT_EQ(toast(), QStringLiteral("已复制: get.example.org"));

    // No release is sent: a right click copies on the press itself.
    QTest::mousePress(page_->makerLink(), Qt::RightButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("files.example.org"));
    EXPECT_TRUE(opened_.isEmpty());
}

// A loaded machine can hand the release to the link before the hold timer's
// time-out: the press was as long as a long press, so it copies and opens nothing.
TEST_F(AboutPageTest, ALongPressWhoseReleaseComesBeforeTheTimerStillCopies) {
    QTest::mousePress(page_->downloadLink(), Qt::LeftButton);
    QThread::msleep(650);  // the UI thread busy elsewhere: no event is handled while the button is held
    QTest::mouseRelease(page_->downloadLink(), Qt::LeftButton);
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("get.example.org"));
}

}  // namespace
}  // namespace velora::test
