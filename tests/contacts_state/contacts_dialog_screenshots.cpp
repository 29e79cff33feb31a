// Screenshots of the contacts dialogs on a real display: the add-friend form,
// the delete-friend confirmation and the friend picker with a selection.
// Not a test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1280x900x24" contacts_dialog_screenshots <out-dir>
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "features/contacts/presentation/widgets/delete_friend_dialog.h"
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// Ten rounds of 30 ms, roughly 300 ms in all, let layout, painting and short animations finish
// before a picture is taken.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(30);
        QApplication::processEvents();
    }
}

// A failed save is only printed; the run goes on and the exit code does not change.
void grab(QWidget& window, const QString& outDir, const QString& name) {
    settle();
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
}

// The custom number is derived from the ID, so "bob" gets "v_bob".
Contact person(const QString& id, const QString& nick, const QString& remark = {}) {
    Contact c;
    c.userID = id;
    c.nickName = nick;
    c.remark = remark;
    c.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("v_") + id);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = test::outputFolder(argc, argv);
    if (!outDir) return 2;

    QWidget window;
    window.setObjectName(QStringLiteral("host"));
    // The selector limits the background to the window with this object name; a bare rule would
    // also reach the dialogs and their child widgets.
    window.setStyleSheet(QStringLiteral("#host{background:#F5F6F7;}"));
    window.resize(900, 700);
    // Owned by the window through its parent, so it is never deleted by hand.
    auto* container = new ProviderContainer(&window);
    UserInfoState me;
    me.userId = QStringLiteral("alice");
    me.nickname = QStringLiteral("爱丽丝");
    container->read(userInfoProvider)->setState(me);
    QList<Contact> friends{person("bob", "Bob"),        person("carol", "Carol", "卡罗尔"), person("dave", "Dave"),
                           person("erin", "Erin"),      person("frank", "Frank"),           person("wang", "王小明"),
                           person("li", "李雷"),         person("zed", "Zed"),               person("num", "123")};
    // The state is set directly, so the dialogs have friends to show without a server or sign-in.
    container->read(contactsProvider)->setState(ContactsState(friends, false, QString()));
    window.show();

    // The returned task is not needed. Each dialog is found again through openDialog and finished
    // before the next one opens, so that they do not stack in the pictures.
    AddFriendDialog::show(&window, person("dave", "Dave"));
    grab(window, *outDir, QStringLiteral("add_friend_dialog"));
    AddFriendDialog::openDialog(&window)->finish(false);

    DeleteFriendDialog::show(&window, person("carol", "Carol", "卡罗尔"));
    grab(window, *outDir, QStringLiteral("delete_friend_dialog"));
    // The same dialog is pictured twice, before and after this row is clicked.
    DeleteFriendDialog::openDialog(&window)->keepHistoryRow()->click();
    grab(window, *outDir, QStringLiteral("delete_friend_dialog_keep"));
    DeleteFriendDialog::openDialog(&window)->finish(false);

    SelectFriendsBottomSheet::show(&window, {QStringLiteral("frank")}, QStringLiteral("g1"));
    SelectFriendsBottomSheet* sheet = SelectFriendsBottomSheet::openDialog(&window);
    // The rows need their layout before visualRect can give usable positions.
    settle();
    // The clicks go to the viewport because visualRect answers in viewport coordinates.
    for (int row : {1, 3}) {
        const QRect rect = sheet->listView()->visualRect(sheet->model()->index(row));
        QTest::mouseClick(sheet->listView()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    grab(window, *outDir, QStringLiteral("select_friends_sheet"));
    sheet->finish(false);
    // Lets the closing sheet finish before the window and the application are destroyed.
    settle();
    return 0;
}
