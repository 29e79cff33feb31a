// Screenshots of the member selection dialog (ticks and the creating band)
// and of the group members dialog in both modes (badges, the index bubble).
// Not a test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1280x800x24" group_pages_screenshots <out-dir>
#include "features/contacts/presentation/group_pages/desktop_group_members_page.h"
#include "features/contacts/presentation/widgets/contact_list_views.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/providers/create_group_provider.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// Latin, Chinese and digit-led names are mixed to fill several sections. The ids are made from the
// names, so a name may appear only once. The order counts too, since main() picks friends by
// index.
QList<Contact> friends() {
    QList<Contact> out;
    for (const char* name : {"Anna", "安琪", "Ben", "白雪", "Chloe", "陈晨", "Dora", "9号"}) {
        Contact c;
        c.nickName = QString::fromUtf8(name);
        c.userID = QStringLiteral("u_") + c.nickName;
        out.append(c);
    }
    return out;
}

GroupMembersState members() {
    GroupMembersState s;
    s.isLoading = true;  // no load of its own
    // The position decides the role below: the first is the owner, the next two are admins, the
    // fourth is whitelisted and the rest are plain members. Reordering the names moves the badges.
    const char* names[] = {"Owner Zhou", "管理员甲", "Admin Li", "Whitelisted Wu", "Mia", "马丽", "Max", "米乐",
                           "Nora", "宁静", "Oscar", "Amy", "Bob", "曹操", "Dan", "7 Eleven"};
    for (int i = 0; i < int(std::size(names)); ++i) {
        GroupMember m;
        m.userID = QStringLiteral("m%1").arg(i);
        m.nameCard = QString::fromUtf8(names[i]);
        // Differs from the name card on purpose of telling the two apart: the pictures reveal
        // which name is displayed.
        m.nickName = QStringLiteral("nick%1").arg(i);
        m.role = i == 0 ? GroupRoleType::owner
                        : i < 3 ? GroupRoleType::admin : i == 3 ? GroupRoleType::white : GroupRoleType::member;
        s.members.append(m);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;

    QWidget window;
    window.resize(968, 711);
    ProviderContainer container(&window);
    ProviderContainer::setRoot(&container);
    // The providers are filled before any page exists, so the pages find their data when they are
    // built.
    container.read(contactsProvider)->setState(ContactsState(friends(), false, QString()));
    container.read(groupMembersProvider, QStringLiteral("g"))->setState(members());
    GroupDetailState detail;
    Group group;
    group.groupID = QStringLiteral("g");
    group.role = GroupRoleType::owner;
    detail.group = group;
    container.read(groupDetailProvider, QStringLiteral("g"))->setState(detail);
    window.show();

    auto* page = new SelectMembersPage(container, {}, &window);
    // (968 - 440) / 2 = 264, which centres the page horizontally.
    page->setGeometry(264, 60, 440, 600);
    page->show();

    QTimer::singleShot(500, &app, [&]() {
        const QList<Contact> all = friends();
        CreateGroupNotifier* creator = container.read(createGroupProvider);
        // Ticks Anna, 白雪 and 陈晨. This second friends() list carries the same ids as the one in the
        // provider.
        creator->setMembers({all[0], all[3], all[5]});
        // Read back after setMembers(), so the copy keeps the ticks; a fresh state with only
        // isCreating set would lose them.
        CreateGroupState creating = creator->state();
        creating.isCreating = true;
        creator->setState(creating);
    });
    QTimer::singleShot(1200, &app, [&]() {
        velora::test::saveGrab(window, *outDir + "/select_members.png");
        // Removed so that the members dialog stands alone in the following pictures.
        delete page;
        DesktopGroupMembersPage::show(&window, QStringLiteral("g"), false);
    });
    QTimer::singleShot(1800, &app, [&]() { velora::test::saveGrab(window, *outDir + "/group_members_badges.png"); });
    QTimer::singleShot(2000, &app, [&]() {
        auto* members = DesktopGroupMembersPage::openDialog(&window);
        ContactIndexBar* bar = members->indexBar();
        const int at = int(indexBarLetters().indexOf(QStringLiteral("M")));
        const double row = bar->metrics().rowHeight;
        // The button is held down over the next grab, because the bubble shows only while the bar
        // is pressed. The badges picture was taken 200 ms earlier, without it.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, int(at * row + row / 2)));
    });
    // The grab comes first, while the bubble is up. Then the press is released and the dialog
    // finished before a new one opens in removal mode, so the last picture shows only that one.
    QTimer::singleShot(2800, &app, [&]() {
        velora::test::saveGrab(window, *outDir + "/group_members.png");
        auto* members = DesktopGroupMembersPage::openDialog(&window);
        QTest::mouseRelease(members->indexBar(), Qt::LeftButton);
        members->finish(false);
        DesktopGroupMembersPage::show(&window, QStringLiteral("g"), true);
    });
    QTimer::singleShot(3600, &app, [&]() {
        velora::test::saveGrab(window, *outDir + "/group_members_remove.png");
        app.quit();
    });
    return app.exec();
}
