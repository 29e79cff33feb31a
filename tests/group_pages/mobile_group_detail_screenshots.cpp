// Screenshots of the narrow group detail page as manager, as member and as
// former member, of its quit sheet and of the notice preview.
// Not a test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1280x800x24" mobile_group_detail_screenshots <out-dir>
#include "features/contacts/presentation/group_pages/mobile_group_detail_page.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "../support/screenshot_tool.h"

using namespace velora;

namespace {

// The name is decoded as UTF-8 because the callers pass Chinese names as plain string literals.
GroupMember member(const QString& id, const char* name, GroupRoleType role) {
    GroupMember m;
    m.userID = id;
    m.nameCard = QString::fromUtf8(name);
    m.role = role;
    return m;
}

// The same five people fill the detail preview and the full member list. Together they cover the
// owner, admin, white and member roles, and one has a long name that tests the width of its cell.
QList<GroupMember> preview() {
    return {member("own", "周群主", GroupRoleType::owner), member("adm", "Admin Li", GroupRoleType::admin),
            member("w", "吴白名单", GroupRoleType::white), member("m1", "Mia", GroupRoleType::member),
            member("m2", "A very long member name", GroupRoleType::member)};
}

// Sets both providers directly, so no picture depends on a server answer. A non-member gets the
// unknown role whatever is passed in, and both member lists then stay empty.
void setStanding(ProviderContainer& container, GroupRoleType role, bool isMember) {
    GroupDetailState detail;
    Group group;
    group.groupID = QStringLiteral("g");
    group.groupName = QStringLiteral("周末徒步群");
    group.notification = QStringLiteral("周六早上八点集合，地点在北门。\n请带好水和午饭。\n下雨改期。\n联系人：周群主\n谢谢配合");
    group.role = isMember ? role : GroupRoleType::unknown;
    detail.group = group;
    detail.isMember = isMember;
    if (isMember) detail.members = preview();
    detail.isPinned = true;
    container.read(groupDetailProvider, QStringLiteral("g"))->setState(detail);
    GroupMembersState members;
    if (isMember) {
        members.members = preview();
        // My own entry is kept apart from the list: "me" is not among the people preview()
        // returns.
        members.myMemberInfo = member("me", "我", role);
    }
    container.read(groupMembersProvider, QStringLiteral("g"))->setState(members);
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;

    QWidget window;
    window.resize(420, 860);
    ProviderContainer container(&window);
    ProviderContainer::setRoot(&container);
    // Loading while the page starts: its own loads do nothing.
    GroupDetailState loading;
    loading.isLoading = true;
    container.read(groupDetailProvider, QStringLiteral("g"))->setState(loading);
    GroupMembersState membersLoading;
    membersLoading.isLoading = true;
    container.read(groupMembersProvider, QStringLiteral("g"))->setState(membersLoading);
    window.show();

    auto* page = new MobileGroupDetailPage(&container, QStringLiteral("g"), &window);
    page->setGeometry(0, 0, 420, 860);
    page->show();

    struct Shot {
        const char* file;
        GroupRoleType role;
        bool isMember;
    };
    const QList<Shot> shots{{"mobile_group_detail_manager.png", GroupRoleType::owner, true},
                            {"mobile_group_detail_member.png", GroupRoleType::member, true},
                            {"mobile_group_detail_non_member.png", GroupRoleType::unknown, false}};
    // Times are in milliseconds. The three standings are set at 300, 900 and 1500 and grabbed 400
    // ms later, at 700, 1300 and 1900, which leaves 200 ms before the next change. The loop ends
    // with 2100, where the quit sheet steps begin.
    int at = 300;
    for (const Shot& shot : shots) {
        // The shot is copied because the loop variable is gone when the timer fires. The
        // container, window and folder can be references, since they live in main until exec()
        // returns.
        QTimer::singleShot(at, &app, [&, shot] { setStanding(container, shot.role, shot.isMember); });
        QTimer::singleShot(at + 400, &app, [&, shot] { velora::test::saveGrab(window, *outDir + "/" + shot.file); });
        at += 600;
    }
    // The last shot left the page as a non-member, so membership is restored first. The button is
    // looked up 200 ms later, once the page has had time to react to the new state.
    QTimer::singleShot(at, &app, [&] {
        setStanding(container, GroupRoleType::member, true);
        QTimer::singleShot(200, &app, [&] {
            if (auto* quit = page->findChild<QPushButton*>(QStringLiteral("groupQuit"))) quit->click();
        });
    });
    // At 2800 the sheet has had 500 ms to appear. It is finished with false after the grab and
    // before the notice row is pressed, so it does not cover the preview taken at 3400.
    QTimer::singleShot(at + 700, &app, [&] {
        velora::test::saveGrab(window, *outDir + "/mobile_group_quit_sheet.png");
        if (auto* s = GroupQuitSheet::openSheet(&window)) s->finish(false);
        if (auto* notice = page->findChild<QPushButton*>(QStringLiteral("groupNoticeRow"))) notice->click();
    });
    QTimer::singleShot(at + 1300, &app, [&] {
        velora::test::saveGrab(window, *outDir + "/mobile_group_notice_preview.png");
        app.quit();
    });
    return app.exec();
}
