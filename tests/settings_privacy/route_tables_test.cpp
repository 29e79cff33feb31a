#include "../contacts_pages/pages_router.h"

#include "features/profile/presentation/pages/invite_user_list.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "features/profile/routes/profile_routes.h"
#include "features/settings/presentation/account_pages/change_password_provider.h"
#include "features/settings/presentation/account_pages/modify_invite_code_provider.h"
#include "features/settings/presentation/feedback/feedback_page.h"
#include "shared/preferences/chat_background_provider.h"
#include "shared/preferences/font_size_provider.h"
#include "features/settings/presentation/providers/shortcut_settings_provider.h"
#include "features/settings/routes/settings_routes.h"
#include "platform/router/settings_routes.h"
#include "platform/state/provider_container.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QVBoxLayout>

namespace velora::test {
namespace {

void installBoth() {
    registerProfileRoutes();
    registerSettingsRoutes();
}

struct Row {
    const char* path;
    const char* name;
    const char* page;
    PageKind kind;
};

const Route* findByName(const std::vector<Route>& routes, const QString& name) {
    for (const Route& r : routes)
        if (r.name == name) return &r;
    return nullptr;
}

class RouteTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProviderContainer::setRoot(&container_);
        SettingsRoutes::clearRegistrations();
        router_ = pagesRouter(&window_, installBoth);
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(router_->view());
        window_.resize(1000, 700);
        window_.show();
    }
    void TearDown() override {
        router_.reset();
        AppRouter::clearRegistrations();
        SettingsRoutes::clearRegistrations();
        ProviderContainer::setRoot(nullptr);
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void open(const QString& path) {
        router_->push(path);
        settle();
    }

    QWidget window_;
    ProviderContainer container_;
    std::unique_ptr<Router> router_;
};

TEST_F(RouteTablesTest, MainWindowTable) {
    // Shell routes: the profile, the nine settings routes and the enterprise code's two pages.
    const Row shell[] = {
        {"/profile", "profile", "velora::ProfilePage", PageKind::Plain},
        {"/settings", "settings", "velora::DesktopSettingsPage", PageKind::Plain},
        {"/personal_info", "settings_personal_info", "velora::PersonalInfoPage", PageKind::Plain},
        {"/modify_password", "settings_change_password", "velora::ChangePasswordPage", PageKind::Plain},
        {"/modify_invite_code", "settings_modify_invite_code", "velora::ModifyInviteCodePage", PageKind::Plain},
        {"/delete_messages", "chat_record_manage", "velora::ChatRecordManagePage", PageKind::Plain},
        {"/font_size", "font_size", "velora::FontSizePage", PageKind::Plain},
        {"/account_cancellation", "account_cancellation", "velora::AccountCancellationPage", PageKind::Plain},
        {"/contact_blacklist", "contact_blacklist", "velora::ContactBlacklistPage", PageKind::Plain},
        {"/friend_permissions", "friend_permissions", "velora::FriendPermissionsPage", PageKind::Plain},
        {"/profile/invite_codes", "invite_codes", "velora::InviteCodesPage", PageKind::Standard},
        {"/profile/invite_codes/detail", "invite_codes_detail", "velora::InviteCodeDetailPage", PageKind::Standard},
    };
    // Top-level routes after the shell, with the standard transition.
    const Row top[] = {
        {"/about", "about", "velora::AboutPage", PageKind::Standard},
        {"/feedback", "feedback", "velora::FeedbackPage", PageKind::Standard},
    };

    const RouterConfig config = AppRouter::config();
    const Route* shellRoute = nullptr;
    int shellIndex = -1;
    for (int i = 0; i < int(config.routes.size()); ++i)
        if (config.routes[i].isShell()) shellRoute = &config.routes[i], shellIndex = i;
    ASSERT_TRUE(shellRoute);
    for (const Row& row : shell) {
        const Route* r = findByName(shellRoute->routes, QString::fromLatin1(row.name));
        ASSERT_TRUE(r) << row.name;
        EXPECT_EQ(r->path, QString::fromLatin1(row.path)) << row.name;
        EXPECT_EQ(r->kind, row.kind) << row.name;
        EXPECT_FALSE(findByName(config.routes, QString::fromLatin1(row.name))) << row.name << " is also at the top";
    }
    for (const Row& row : top) {
        const Route* r = findByName(config.routes, QString::fromLatin1(row.name));
        ASSERT_TRUE(r) << row.name;
        EXPECT_EQ(r->path, QString::fromLatin1(row.path));
        EXPECT_EQ(r->kind, row.kind);
        EXPECT_GT(int(r - config.routes.data()), shellIndex) << row.name << " comes after the shell";
        EXPECT_FALSE(findByName(shellRoute->routes, QString::fromLatin1(row.name)));
    }

    auto visit = [&](const Row& row) {
        open(QString::fromLatin1(row.path));
        EXPECT_EQ(router_->currentState().name, QString::fromLatin1(row.name));
        EXPECT_EQ(router_->currentState().kind, row.kind) << row.path;
        ASSERT_TRUE(router_->currentPage()) << row.path;
        EXPECT_STREQ(router_->currentPage()->metaObject()->className(), row.page) << row.path;
        router_->pop();
        settle();
    };
    for (const Row& row : shell) visit(row);
    for (const Row& row : top) visit(row);
}

TEST_F(RouteTablesTest, SettingsWindowTable) {
    const RouterConfig config = SettingsRoutes::config();
    QStringList paths, names;
    for (const Route& r : config.routes) {
        paths.append(r.path);
        names.append(r.name);
    }
    EXPECT_EQ(paths, (QStringList{"/", "/font_size", "/modify_password", "/modify_invite_code", "/delete_messages"}));
    EXPECT_EQ(names, (QStringList{"", "font_size", "settings_change_password", "settings_modify_invite_code",
                                  "chat_record_manage"}));
    Router settings(config);
    settings.view()->resize(900, 640);
    settle();
    EXPECT_STREQ(settings.currentPage()->metaObject()->className(), "velora::DesktopSettingsPage");
    const char* pages[] = {"velora::FontSizePage", "velora::ChangePasswordPage", "velora::ModifyInviteCodePage",
                           "velora::ChatRecordManagePage"};
    for (int i = 1; i < paths.size(); ++i) {
        settings.push(paths[i]);
        settle();
        EXPECT_STREQ(settings.currentPage()->metaObject()->className(), pages[i - 1]);
        settings.pop();
        settle();
    }
    settings.push(QStringLiteral("/personal_info"));
    settle();
    ASSERT_TRUE(settings.currentState().error);
    EXPECT_EQ(*settings.currentState().error, Router::noRouteText(QStringLiteral("/personal_info")));
}

TEST_F(RouteTablesTest, PageScopedHoldersStartFreshKeptHoldersStay) {
    struct Scoped {
        const char* path;
        std::function<QObject*()> holder;  // the live holder, or nullptr
    };
    const Scoped scoped[] = {
        {"/modify_password",
         [&]() -> QObject* { return container_.exists(changePasswordProvider) ? container_.read(changePasswordProvider) : nullptr; }},
        {"/modify_invite_code",
         [&]() -> QObject* {
             return container_.exists(modifyInviteCodeProvider) ? container_.read(modifyInviteCodeProvider) : nullptr;
         }},
        {"/feedback",
         [&]() -> QObject* { return container_.exists(feedbackProvider) ? container_.read(feedbackProvider) : nullptr; }},
        {"/profile/invite_codes/detail",
         [&]() -> QObject* {
             return container_.exists(inviteUserListProvider) ? container_.read(inviteUserListProvider) : nullptr;
         }},
    };
    for (const Scoped& s : scoped) {
        open(QString::fromLatin1(s.path));
        QPointer<QObject> first = s.holder();
        ASSERT_TRUE(first) << s.path;
        router_->pop();
        settle();
        EXPECT_FALSE(first) << s.path << ": the holder outlived its page";
        open(QString::fromLatin1(s.path));
        EXPECT_TRUE(s.holder()) << s.path;
        router_->pop();
        settle();
    }

    // Kept-alive holders keep their state across visits.
    container_.read(fontSizeProvider)->setState(1.2);
    QPointer<QObject> fonts = container_.read(fontSizeProvider);
    open(QStringLiteral("/font_size"));
    router_->pop();
    settle();
    EXPECT_TRUE(fonts);
    EXPECT_DOUBLE_EQ(container_.read(fontSizeProvider)->state(), 1.2);
}

TEST(ProviderNamesTest, EachCarriesItsOwnNameAndLifetime) {
    const struct {
        const ProviderBase* provider;
        const char* name;
        bool keepAlive;
    } rows[] = {
        {&userInfoProvider, "userInfoProvider", true},
        {&enterpriseCodeStatusProvider, "enterpriseCodeStatusProvider", true},
        {&changePasswordProvider, "changePasswordProvider", false},
        {&modifyInviteCodeProvider, "modifyInviteCodeProvider", false},
        {&feedbackProvider, "feedbackProvider", false},
        {&inviteUserListProvider, "inviteUserListProvider", false},
        {&chatBackgroundProvider, "chatBackgroundProvider", true},
        {&fontSizeProvider, "fontSizeProvider", true},
        {&shortcutSettingsProvider, "shortcutSettingsProvider", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.provider->name(), QString::fromLatin1(row.name));
        EXPECT_EQ(row.provider->options().keepAlive, row.keepAlive) << row.name;
    }
}

}  // namespace
}  // namespace velora::test
