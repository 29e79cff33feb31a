// Screenshots of the user detail page (a friend, a stranger from a group that
// bans adding strangers, myself), the report dialog and the add-friend page
// with a result and with its form. Not a test: run it under Xvfb and look at
// the pictures.
//
//   xvfb-run -s "-screen 0 1280x900x24" user_pages_screenshots <out-dir>
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/search_user_provider.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "features/contacts/presentation/user_pages/desktop_add_friend_page.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../support/screenshot_tool.h"

#include <cstdio>
#include <memory>

using namespace velora;

namespace {

// Ten rounds of 30 ms, about 300 ms in all, so that timers, posted events and repaints are done
// before a picture is taken or a state is replaced.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(30);
        QApplication::processEvents();
    }
}

// Waits for the window to settle before taking the picture. A failed save is printed and the run
// goes on to the next one.
void grab(QWidget& window, const QString& outDir, const QString& name) {
    settle();
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
}

// Puts the user name into customInfo rather than a field of its own; "bob" gets "v_bob".
Contact person(const QString& id, const QString& nick, const QString& remark = {}) {
    Contact c;
    c.userID = id;
    c.nickName = nick;
    c.remark = remark;
    c.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("v_") + id);
    return c;
}

// A detail page whose user is put in place once its own load has ended
// (there is no chat service here).
std::unique_ptr<DesktopUserDetailPage> detail(QWidget& window, ProviderContainer* container, const Contact& user,
                                              bool isFriend, std::optional<QString> groupId = std::nullopt) {
    DesktopUserDetailPage::Params params;
    params.userId = user.userID;
    params.groupId = groupId;
    auto page = std::make_unique<DesktopUserDetailPage>(container, params, &window);
    // The window has no layout, so the page has to be given its size by hand.
    page->resize(window.size());
    page->show();
    // The page starts its own load when it is created. Without this wait, that load could end
    // after setState() below and overwrite the prepared user.
    settle();
    UserDetailState state;
    state.user = user;
    state.isFriend = isFriend;
    container->read(userDetailProvider, user.userID)->setState(state);
    if (groupId) {
        GroupDetailState group;
        Group g;
        // The group state is keyed by the bare id, so the id passed to the page is converted
        // first; otherwise the prepared state would sit under another key.
        g.groupID = DesktopUserDetailPage::bareGroupId(*groupId);
        g.role = GroupRoleType::member;
        group.group = g;
        group.isBanAddStrangers = true;
        container->read(groupDetailProvider, g.groupID)->setState(group);
    }
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before QApplication, so that folders looked up from then on are already the private
    // ones.
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = test::outputFolder(argc, argv);
    if (!outDir) return 2;

    QWidget window;
    window.setObjectName(QStringLiteral("host"));
    // The selector names this one widget, so the white background is not handed down to the pages
    // and dialogs inside it.
    window.setStyleSheet(QStringLiteral("#host{background:white;}"));
    window.resize(900, 700);
    // The window owns the container. The pages live in the blocks below and are destroyed before
    // it, and the window goes before the application object.
    auto* container = new ProviderContainer(&window);
    container->read(authProvider)
        ->setState(AuthState{true, LoginResponse{QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("s")}});
    UserInfoState me;
    me.userId = QStringLiteral("alice");
    me.nickname = QStringLiteral("爱丽丝");
    container->read(userInfoProvider)->setState(me);
    window.show();

    {
        // The block ends the page's life, so the next one does not share the window with it.
        auto page = detail(window, container, person("bob", "Bob", "老鲍"), true);
        grab(window, *outDir, QStringLiteral("user_detail_friend"));
        page->findChild<QPushButton*>(QStringLiteral("userDetailReport"))->click();
        grab(window, *outDir, QStringLiteral("complaint_dialog"));
        // Closes the dialog while the page that opened it still exists, and the wait after it lets
        // the closing finish.
        ComplaintDialog::openDialog(&window)->finish(false);
        settle();
    }
    {
        // Not a friend, and opened from a group that bans adding strangers, in which alice is an
        // ordinary member.
        auto page = detail(window, container, person("dave", "Dave"), false, QStringLiteral("group_g1"));
        grab(window, *outDir, QStringLiteral("user_detail_stranger_ban"));
    }
    {
        auto page = detail(window, container, person("alice", "爱丽丝"), false);
        grab(window, *outDir, QStringLiteral("user_detail_myself"));
    }
    {
        auto page = std::make_unique<DesktopAddFriendPage>(container, std::nullopt, &window);
        page->resize(window.size());
        page->show();
        settle();
        // The text is set to match the keyword of the state that follows. The result is put in
        // directly, since there is no service here to search.
        page->searchEdit()->setText(QStringLiteral("dave"));
        container->read(searchUserProvider)
            ->setState(SearchUserState{{person("dave", "Dave")}, false, std::nullopt, QStringLiteral("dave")});
        grab(window, *outDir, QStringLiteral("add_friend_result"));
        // The button exists only while dave is listed as a result. Without it the second picture
        // shows the page as it stands.
        if (QPushButton* add = page->addButtonFor(QStringLiteral("dave"))) add->click();
        grab(window, *outDir, QStringLiteral("add_friend_form"));
    }
    return 0;
}
