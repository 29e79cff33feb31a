/*
 * Exercises the secondary windows through the messages that pass between them and the main window.
 * Escape and closeRequested make a window close, and the log of calls to the main window shows
 * what it was told. In the other direction, WindowController sends calls by window id, to the
 * preview's page or to the main window's real handler. Closing and signing out run asynchronously,
 * so the tests wait for a window to hide or a reply to arrive before they check the outcome.
 */
#include "window_fixture.h"

#include "app/windows/main_window_methods.h"
#include "app/windows/media_preview_app.h"
#include "shared/services/media_preview_page.h"
#include "app/windows/settings_app.h"
#include "chat_core_harness.h"
#include "core/config/app_config.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"
#include "test_util.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <memory>

namespace velora::test {
namespace {

// The key goes to the native window and not to a focused widget, so the window must already have
// been created natively. Draining the events lets the handling of the key begin before the next
// step.
void pressEscape(Engine* engine) {
    QTest::keyClick(engine->window()->windowHandle(), Qt::Key_Escape);
    drainEvents();
}

using SettingsWindowTest = WindowsFixture;

TEST_F(SettingsWindowTest, TwoEscapesAndTheCloseButtonTellTheMainWindowOnce) {
    ProviderContainer container;
    // The bare pointer is kept after the window has been given the app, to look at its router and
    // closing state.
    auto* app = new SettingsApp(container);
    Engine* settings = openWindow(QStringLiteral("settings"), app);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(settings->isVisible());
    // Its pages come with the settings feature; until then "/" has none.
    auto* page = qobject_cast<QLabel*>(app->router().currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text(), Router::noRouteText(QStringLiteral("/")));

    pressEscape(settings);
    pressEscape(settings);
    Q_EMIT settings->closeRequested();
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    drainEvents();
    // Three requests lead to one message. The app stays in its closing state even after it is
    // hidden, which is what the last check looks at.
    EXPECT_EQ(mainLog_->methods(), QStringList{QStringLiteral("windowClosed")});
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(QStringLiteral("settings")));
    EXPECT_TRUE(app->isClosing());
}

// The media-preview window with a page that records what it is asked.
class PreviewPage : public QWidget, public MediaPreviewPageHandle {
public:
    void updateMedia(const MediaPreviewArgs& args) override { updates.append(args); }
    void prependMedia(const QVariantList& list) override { prepended.append(list); }
    void releaseVideo() override { ++released; }
    QList<MediaPreviewArgs> updates;
    QList<QVariantList> prepended;
    int released = 0;
};

class MediaPreviewWindowTest : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        // The opening arguments are recorded as the first update, so the counts in the tests start
        // at one. The factory captures the fixture and must be unregistered before the fixture
        // goes away.
        registerMediaPreviewPage([this](const MediaPreviewArgs& args) {
            page = new PreviewPage;
            page->updates.append(args);
            return page.data();
        });
        const QVariantList media{QVariantMap{{"msgId", "m1"}, {"type", 3}}};
        preview = openWindow(QStringLiteral("mediaPreview"),
                             new MediaPreviewApp(media, 0, QStringLiteral("c2c_bob"), true));
        ASSERT_TRUE(preview);
        ASSERT_TRUE(page);
    }
    void TearDown() override {
        registerMediaPreviewPage({});
        WindowsFixture::TearDown();
    }
    // Goes through the window's id, as a call from another window does, and waits for the reply.
    MethodReply invoke(const QString& method, const QJsonValue& argument = QJsonValue()) {
        return run(WindowController(preview->id()).invokeMethod(method, argument));
    }

    Engine* preview = nullptr;
    // Becomes null if the window deletes its page, so the fixture never holds a dangling pointer.
    QPointer<PreviewPage> page;
};

TEST_F(MediaPreviewWindowTest, AnswersItsTwoMethodsAndRefusesTheRest) {
    ASSERT_EQ(page->updates.size(), 1);
    EXPECT_EQ(page->updates.first().conversationID, QStringLiteral("c2c_bob"));
    EXPECT_TRUE(page->updates.first().restrictToSameMediaType);

    // An unknown method is reported as not implemented here, while the main window's handler
    // answers one with null.
    const MethodReply foo = invoke(QStringLiteral("foo"));
    EXPECT_TRUE(foo.isNotImplemented());
    EXPECT_EQ(foo.error().message, QStringLiteral("Not implemented: foo"));

    // Hidden first, so that being visible afterwards proves the call brought the window back.
    preview->hide();
    EXPECT_TRUE(invoke(QStringLiteral("updateMediaPreview")).ok());  // no arguments: only focus
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(page->updates.size(), 1);

    const QJsonArray two{QJsonObject{{"msgId", "m2"}}, QJsonObject{{"msgId", "m3"}}};
    // Keys left out fall back to their defaults and do not keep earlier values: the window was
    // opened with a conversation and the restriction on, and both are gone after this update.
    EXPECT_TRUE(invoke(QStringLiteral("updateMediaPreview"), QJsonObject{{"mediaList", two}, {"currentIndex", 1}}).ok());
    ASSERT_EQ(page->updates.size(), 2);
    EXPECT_EQ(page->updates.last().mediaList.size(), 2);
    EXPECT_EQ(page->updates.last().currentIndex, 1);
    EXPECT_FALSE(page->updates.last().conversationID);
    EXPECT_FALSE(page->updates.last().restrictToSameMediaType);

    EXPECT_TRUE(invoke(QStringLiteral("prependMedia"), QJsonObject{{"mediaList", two}}).ok());
    // Without arguments the call succeeds but does not reach the page, so two calls leave one
    // recorded list.
    EXPECT_TRUE(invoke(QStringLiteral("prependMedia")).ok());
    ASSERT_EQ(page->prepended.size(), 1);
    EXPECT_EQ(page->prepended.first().first().toMap().value("msgId"), QStringLiteral("m2"));

    // Wrongly typed arguments fail the call and leave the page alone.
    for (const auto& [method, argument] :
         {std::pair{"updateMediaPreview", QJsonValue(QJsonObject{{"mediaList", QJsonArray{1, 2}}})},
          {"updateMediaPreview", QJsonValue(QJsonObject{{"currentIndex", "1"}})},
          {"updateMediaPreview", QJsonValue(QJsonObject{{"restrictToSameMediaType", 1}})},
          {"prependMedia", QJsonValue(QJsonObject{{"mediaList", QJsonObject{}}})}}) {
        // The cases are numbers in place of media items, an index sent as a string, a flag sent as
        // a number, and an object where a list belongs.
        const MethodReply reply = invoke(QString::fromLatin1(method), argument);
        EXPECT_FALSE(reply.ok()) << method;
        EXPECT_FALSE(reply.isNotImplemented()) << method;
    }
    EXPECT_EQ(page->updates.size(), 2);
    EXPECT_EQ(page->prepended.size(), 1);
}

TEST_F(MediaPreviewWindowTest, EscapeStopsTheVideoTellsTheMainWindowAndHides) {
    pressEscape(preview);
    ASSERT_TRUE(waitUntil([&] { return !preview->isVisible(); }));
    EXPECT_EQ(page->released, 1);
    ASSERT_EQ(mainLog_->methods(), QStringList{QStringLiteral("windowClosed")});
    EXPECT_EQ(mainLog_->calls.first().arguments, QJsonValue(QStringLiteral("mediaPreview")));

    // No guard here: every request repeats the steps.
    preview->show();
    Q_EMIT preview->closeRequested();
    // Waits for both effects, so the test does not depend on whether the message or the hiding
    // comes first.
    ASSERT_TRUE(waitUntil([&] { return mainLog_->calls.size() == 2 && !preview->isVisible(); }));
    // Unlike the settings window, which reports once, the preview releases its video and reports
    // again on each request.
    EXPECT_EQ(page->released, 2);
}

// "logout" from the settings window signs out in the main window, through
// the main window's own handler and holders.
class CrossWindowLogoutTest : public WindowsFixture {
protected:
    // With the API address pointing at a closed local port, a request to the server cannot
    // succeed, so signing out has to complete without its help. The configuration is shared by the
    // whole process, and TearDown puts the built-in one back.
    void SetUp() override {
        WindowsFixture::SetUp();
        AppConfig config = AppConfig::builtIn();
        config.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/api");  // nobody listens
        AppConfig::replace(config);
        if (!UserStorage::instance().isInitialized()) UserStorage::instance().init();
        ASSERT_TRUE(UserStorage::instance().saveLoginInfo(
            LoginResponse{QStringLiteral("tok"), QStringLiteral("u1"), QStringLiteral("sig")}));
        installMainWindowMethodHandler(container, *main_);
        main_->show();
    }
    void TearDown() override {
        UserStorage::instance().clearAll(false);
        AppConfig::replace(AppConfig::builtIn());
        WindowsFixture::TearDown();
    }

    ScopedVirtualClock clock;
    ProviderContainer container;
};

// The parameters are taken by value because the coroutine is suspended past the caller's
// statement, where references to temporaries would dangle. The shared pointer keeps the result
// slot alive even if the test ends before the reply arrives.
QCoro::Task<> callInto(QString windowId, QString method, std::shared_ptr<std::optional<MethodReply>> out) {
    const MethodReply reply = co_await WindowController(windowId).invokeMethod(method);
    *out = reply;
}

TEST_F(CrossWindowLogoutTest, SignsOutInTheMainWindowAndShowsItAgain) {
    // A plain widget is enough: the call below addresses the main window, so the content of this
    // one plays no part.
    Engine* settings = openWindow(QStringLiteral("settings"), new QWidget);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(UserStorage::instance().getLoginInfo());
    auto reply = std::make_shared<std::optional<MethodReply>>();
    // Started without waiting for it, because the test has to move the virtual clock while the
    // call is in progress.
    callInto(main_->id(), QStringLiteral("logout"), reply);
    // Seeing the window hidden first gives the final visibility check its meaning; otherwise a
    // window that was never hidden would pass too.
    ASSERT_TRUE(waitUntil([&] { return !main_->isVisible(); }));
    // The reply waits for the whole sequence (a one-second pause included).
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each poll moves virtual time by 100 ms, so the one-second pause is over after ten
            // polls.
            clock->advance(std::chrono::milliseconds(100));
            return reply->has_value();
        },
        20000));
    EXPECT_TRUE((*reply)->ok());
    EXPECT_FALSE(UserStorage::instance().getLoginInfo());
    EXPECT_FALSE(container.read(authProvider)->state().isLoggedIn);
    EXPECT_TRUE(main_->isVisible());
}

}  // namespace
}  // namespace velora::test
