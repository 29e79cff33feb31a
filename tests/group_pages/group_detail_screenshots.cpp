// Screenshots of the group detail panel as owner, administrator, plain member
// and former member, and of its quit, transfer and name-card dialogs.
// Not a test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1280x800x24" group_detail_screenshots <out-dir>
#include "features/contacts/presentation/group_pages/desktop_group_detail_page.h"
#include "features/contacts/presentation/group_pages/group_detail_parts.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// The name goes into nameCard and is decoded as UTF-8, because the callers pass Chinese literals
// as plain char strings.
GroupMember member(const QString& id, const char* name, GroupRoleType role) {
    GroupMember m;
    m.userID = id;
    m.nameCard = QString::fromUtf8(name);
    m.role = role;
    return m;
}

// The owner has to stay first: the transfer dialog's candidates come from mid(1), which drops
// exactly this entry and leaves the other four.
QList<GroupMember> preview() {
    return {member("own", "周群主", GroupRoleType::owner), member("adm", "Admin Li", GroupRoleType::admin),
            member("w", "吴白名单", GroupRoleType::white), member("m1", "Mia", GroupRoleType::member),
            member("m2", "A very long member name", GroupRoleType::member)};
}

// The panel's states for one standing, with no loads of their own.
void setStanding(ProviderContainer& container, GroupRoleType role, bool isMember) {
    // Both states start from their defaults on each call, so no field of the previous standing is
    // carried into the next picture.
    GroupDetailState detail;
    Group group;
    group.groupID = QStringLiteral("g");
    group.groupName = QStringLiteral("周末徒步群");
    group.notification = QStringLiteral("周六早上八点集合");
    // Someone outside the group has no role in it, so the role passed in counts only together with
    // isMember.
    group.role = isMember ? role : GroupRoleType::unknown;
    detail.group = group;
    detail.isMember = isMember;
    if (isMember) detail.members = preview();
    detail.myNameCard = role == GroupRoleType::owner ? std::optional<QString>(QStringLiteral("领队")) : std::nullopt;
    detail.isPinned = true;
    container.read(groupDetailProvider, QStringLiteral("g"))->setState(detail);
    GroupMembersState members;
    // This flag stays up in every standing, while the detail state above leaves its own at the
    // default.
    members.isLoading = true;
    if (isMember) members.myMemberInfo = member("me", "我", role);
    container.read(groupMembersProvider, QStringLiteral("g"))->setState(members);
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;

    QWidget window;
    window.resize(968, 711);
    // The container is declared after the window that is its parent. Locals are destroyed in
    // reverse order, so it goes first and detaches itself; the other way round the window would
    // delete a stack object.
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

    auto* page = new DesktopGroupDetailPage(&container, QStringLiteral("g"), &window);
    // 608 + 360 = 968, so the panel sits flush with the window's right edge and fills its height.
    page->setGeometry(608, 0, 360, 711);
    // A child created after its parent became visible stays hidden until it is shown itself.
    page->show();

    struct Shot {
        const char* file;
        GroupRoleType role;
        bool isMember;
    };
    const QList<Shot> shots{{"group_detail_owner.png", GroupRoleType::owner, true},
                            {"group_detail_admin.png", GroupRoleType::admin, true},
                            {"group_detail_member.png", GroupRoleType::member, true},
                            {"group_detail_non_member.png", GroupRoleType::unknown, false}};
    // Each shot takes 600 ms: states are set at 300, 900, 1500 and 2100, and each is grabbed 400
    // ms later. The loop leaves at = 2700, where the dialogs begin.
    int at = 300;
    for (const Shot& shot : shots) {
        // The shot is copied into the lambda, which runs long after the loop has moved on. The
        // container, window and folder are captured by reference and stay alive because main is
        // still inside exec().
        QTimer::singleShot(at, &app, [&, shot] { setStanding(container, shot.role, shot.isMember); });
        QTimer::singleShot(at + 400, &app, [&, shot] { velora::test::saveGrab(window, *outDir + "/" + shot.file); });
        at += 600;
    }
    // The loop ended on the former member, so the plain member is put back before the quit button
    // is looked up 200 ms later.
    QTimer::singleShot(at, &app, [&] {
        setStanding(container, GroupRoleType::member, true);
        QTimer::singleShot(200, &app, [&] {
            if (auto* quit = page->findChild<QPushButton*>(QStringLiteral("groupQuit"))) quit->click();
        });
    });
    // Grabs 500 ms after the click. Each dialog is finished before the next one opens, so a
    // picture holds a single dialog.
    QTimer::singleShot(at + 700, &app, [&] {
        velora::test::saveGrab(window, *outDir + "/group_quit_dialog.png");
        if (auto* d = GroupQuitDialog::openDialog(&window)) d->finish(false);
        QList<GroupMember> candidates = preview().mid(1);
        GroupTransferDialog::ask(&window, candidates);
    });
    QTimer::singleShot(at + 1300, &app, [&] {
        velora::test::saveGrab(window, *outDir + "/group_transfer_dialog.png");
        if (auto* d = GroupTransferDialog::openDialog(&window)) d->finish(false);
        GroupNameCardDialog::ask(&window, QStringLiteral("领队"));
    });
    // The last step, 4600 ms in: quit() makes exec() return with the name-card dialog still open.
    QTimer::singleShot(at + 1900, &app, [&] {
        velora::test::saveGrab(window, *outDir + "/group_name_card_dialog.png");
        app.quit();
    });
    return app.exec();
}
