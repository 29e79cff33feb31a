// Screenshots of the contact sidebar: a friend, a stranger, the remark being
// edited and the clear-history dialog. Not a test: run it under Xvfb and look
// at the pictures.
//
//   xvfb-run -s "-screen 0 1280x900x24" chat_sidebar_screenshots <out-dir>
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/chat/presentation/widgets/contact_sidebar/chat_contact_sidebar.h"
#include "domain/contacts/friend_remark_util.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"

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

// Spends at least 300 ms (ten rounds of 30 ms) in the event loop, because there is no single
// signal that says loading, layout and painting are finished.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(30);
        QApplication::processEvents();
    }
}

// Settles first, so callers can grab right after a click. A picture that cannot be saved is
// reported as FAILED and the run goes on.
void grab(QWidget& window, const QString& outDir, const QString& name) {
    settle();
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
}

// Builds a contact in memory. The UserName entry is derived from the ID, so "dave" gets "v_dave".
Contact person(const QString& id, const QString& nick, const QString& remark = {}) {
    Contact c;
    c.userID = id;
    c.nickName = nick;
    c.remark = remark;
    c.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("v_") + id);
    return c;
}

// A sidebar at the right of the window whose user is put in place once its
// own load has ended (there is no chat service here).
std::unique_ptr<ChatContactSidebar> sidebar(QWidget& window, ProviderContainer* container, const Contact& user,
                                            bool isFriend) {
    ChatContactSidebar::Params params;
    params.userID = user.userID;
    auto panel = std::make_unique<ChatContactSidebar>(container, params, &window);
    // Fills a 320-pixel column at the right edge: in the 720-pixel window it starts at x = 400.
    panel->setGeometry(window.width() - 320, 0, 320, window.height());
    panel->show();
    // The load started by the panel has to end before the state is set, or its result could
    // overwrite the user placed here.
    settle();
    UserDetailState state;
    state.user = user;
    state.isFriend = isFriend;
    container->read(userDetailProvider, user.userID)->setState(state);
    return panel;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before the application object exists, so nothing created later can look up its folders
    // first.
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = test::outputFolder(argc, argv);
    if (!outDir) return 2;

    QWidget window;
    // The style sheet selects by this name, so the grey background applies to the window alone and
    // is not passed on to the sidebar's widgets.
    window.setObjectName(QStringLiteral("host"));
    window.setStyleSheet(QStringLiteral("#host{background:#EDEDED;}"));
    window.resize(720, 640);
    // Owned by the window. The panels live in the inner blocks below and are destroyed before it.
    auto* container = new ProviderContainer(&window);
    container->read(authProvider)
        ->setState(AuthState{true, LoginResponse{QStringLiteral("t"), QStringLiteral("alice"), QStringLiteral("s")}});
    window.show();

    {
        Contact bob = person("bob", "Bob", "老鲍");
        // The long remark is kept under its own key next to the short one, which gives the
        // pictures a text too long for one row.
        bob.friendCustomInfo.insert(FriendRemarkUtil::kCustomRemarkKey,
                                    QStringLiteral("老鲍（大学同学，住在城东，周末常一起打球的那位）"));
        auto panel = sidebar(window, container, bob, true);
        grab(window, *outDir, QStringLiteral("sidebar_friend"));
        panel->findChild<QPushButton*>(QStringLiteral("sidebarRemarkRow"))->click();
        grab(window, *outDir, QStringLiteral("sidebar_editing_remark"));
        // Leaving the field ends the edit, so the dialog picture does not show an open remark
        // field.
        if (QLineEdit* edit = panel->remarkEdit()) edit->clearFocus();
        settle();
        panel->findChild<QPushButton*>(QStringLiteral("sidebarClearHistory"))->click();
        grab(window, *outDir, QStringLiteral("sidebar_clear_dialog"));
        // Closes the dialog before the block ends and the panel goes, which leaves the window
        // clear for the next picture.
        if (ConfirmDialog* dialog = DialogUtil::openDialog(&window)) dialog->cancelButton()->click();
    }
    {
        auto panel = sidebar(window, container, person("dave", "Dave"), false);
        grab(window, *outDir, QStringLiteral("sidebar_stranger"));
    }
    return 0;
}
