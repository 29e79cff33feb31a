// Screenshots of the profile pages and dialogs on a real display. Not a
// test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1920x1080x24" profile_screenshots <out-dir>
#include "features/profile/presentation/pages/invite_code_detail_page.h"
#include "features/profile/presentation/pages/invite_codes_page.h"
#include "features/profile/presentation/pages/personal_info_page.h"
#include "features/profile/presentation/pages/profile_edit_flows.h"
#include "features/profile/presentation/pages/profile_page.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "features/profile/presentation/widgets/profile_cards.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// One window is taken through the pages in turn: a page is added to the shared layout, its data is
// set straight on a notifier or list, the window is saved as a PNG, and the page is deleted to
// make room for the next. Pages start loading when they open, so the data is set after settle()
// has let that attempt run. Dialogs are opened over the page and closed again before the next one.
// settle() runs twenty rounds of the event loop so that layouts and dialogs are finished before a
// picture.
void settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// Settles first, so callers can save right after a change. grab() renders the window with its
// child widgets, which brings in a dialog card shown inside it. A failed write is only printed:
// the run goes on and the exit code stays 0.
void save(QWidget& window, const QString& outDir, const QString& name) {
    settle();
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = test::outputFolder(argc, argv);
    // Without a usable output folder the run ends here with code 2, before any window is made.
    if (!outDir) return 2;

    ProviderContainer container;
    UserInfoState me;
    me.userId = QStringLiteral("u1001");
    me.nickname = QStringLiteral("林晓");
    me.gender = 2;
    me.customInfo = QMap<QString, QString>{{QStringLiteral("UserName"), QStringLiteral("linxiao")}};
    me.username = QStringLiteral("linxiao");
    me.phone = QStringLiteral("13800001234");
    me.phoneMasked = QStringLiteral("138****1234");
    UserInfoNotifier* user = container.read(userInfoProvider);
    user->setState(me);

    QWidget window;
    window.resize(760, 640);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Empty ports are enough, because the update check is never started here.
    auto* profile = new ProfilePage(&container, ProfileUpdatePorts{});
    layout->addWidget(profile);
    window.show();
    save(window, *outDir, QStringLiteral("profile"));
    // Deleting a widget also takes it out of the layout, so the next page gets the whole window.
    delete profile;

    auto* info = new PersonalInfoPage(&container);
    layout->addWidget(info);
    settle();
    // Has to follow settle(): set earlier, the profile could be overwritten when the reload fails.
    user->setState(me);  // the page's reload has no server here
    save(window, *outDir, QStringLiteral("personal_info"));

    // The flow returns while its dialog is still open, which is what lets the next line take the
    // picture.
    ProfileEditFlows::editNickname(info, user);
    save(window, *outDir, QStringLiteral("dialog_nickname"));
    // Looks the dialog up by its base type, so the same line closes each kind of dialog. Only one
    // should be open at a time, or the lookup could find the wrong one.
    WindowCard::openIn<WindowCard>(&window)->finish(false);
    ProfileEditFlows::editGender(info, user);
    save(window, *outDir, QStringLiteral("dialog_gender"));
    WindowCard::openIn<WindowCard>(&window)->finish(false);
    ProfileEditFlows::editPhone(info, user);
    save(window, *outDir, QStringLiteral("dialog_phone"));
    WindowCard::openIn<WindowCard>(&window)->finish(false);
    ProfileEditFlows::showQrCard(info, user);
    save(window, *outDir, QStringLiteral("qr_card"));
    WindowCard::openIn<WindowCard>(&window)->finish(false);
    // No avatar is given, so the picture shows the preview with only the name to go on.
    AvatarPreviewDialog::show(info, std::nullopt, QStringLiteral("林晓"));
    save(window, *outDir, QStringLiteral("avatar_preview"));
    WindowCard::openIn<WindowCard>(&window)->finish(false);
    settle();
    delete info;

    // The enterprise code and its users (no server here: the states are set).
    EnterpriseCodeStatus* status = container.read(enterpriseCodeStatusProvider);
    auto* codes = new InviteCodesPage(&container);
    layout->addWidget(codes);
    settle();
    // The default state stands for an account with no code, and replaces whatever the load attempt
    // left behind.
    status->setState(EnterpriseCodeState{});
    save(window, *outDir, QStringLiteral("invite_codes_empty"));
    EnterpriseCodeCurrentResp code;
    code.bound = code.available = true;
    code.enterpriseCode = QStringLiteral("VX7K2Q");
    code.role = QStringLiteral("OWNER");
    code.status = QStringLiteral("ACTIVE");
    code.startTime = QStringLiteral("2026-01-01 00:00:00");
    code.expireTime = QStringLiteral("2027-01-01 00:00:00");
    code.bindCount = 12;
    code.maxUserCount = 50;
    // Uses the same page as the empty picture, so the card appears through the state change alone.
    status->setState(EnterpriseCodeState{code, false});
    save(window, *outDir, QStringLiteral("invite_codes_card"));
    delete codes;

    auto* users = new InviteCodeDetailPage(&container);
    layout->addWidget(users);
    settle();
    QList<InvitedUser> held;
    const QStringList names{QStringLiteral("林晓"), QStringLiteral("周一鸣"), QStringLiteral("陈思远"),
                            QStringLiteral("王小雨"), QStringLiteral("赵磊"), QStringLiteral("李娜")};
    for (int i = 0; i < names.size(); ++i) {
        InvitedUser u;
        u.id = i + 1;
        u.imUserId = QStringLiteral("u%1").arg(1001 + i);
        u.accountNickname = names[i];
        // The first user is the owner; after that odd indexes are members and even ones managers,
        // giving OWNER, MEMBER, MANAGER, MEMBER, MANAGER, MEMBER.
        u.role = i == 0 ? QStringLiteral("OWNER") : (i % 2 ? QStringLiteral("MEMBER") : QStringLiteral("MANAGER"));
        // Six names give the days 10 to 15, so the day has two digits without padding.
        u.bindTime = QStringLiteral("2026-03-%1 10:24:00").arg(10 + i);
        held.append(u);
    }
    users->list()->setState(held);
    save(window, *outDir, QStringLiteral("invite_users"));
    // Switched on before the taps, which are meant to select users here.
    users->setSelectionMode(true);
    users->tapUser(held[1]);
    users->tapUser(held[2]);
    save(window, *outDir, QStringLiteral("invite_users_selection"));
    // Keeps the two selected users and narrows the window from 760 to 330, to show how the
    // selection view fits; the width is put back afterwards.
    window.resize(330, 640);
    save(window, *outDir, QStringLiteral("invite_users_selection_narrow"));
    window.resize(760, 640);
    // Selection is left first, so that the role sheet is pictured over the ordinary list. held[1]
    // is a MEMBER.
    users->setSelectionMode(false);
    users->chooseRole(held[1]);
    save(window, *outDir, QStringLiteral("invite_users_role_sheet"));
    WindowCard::openIn<WindowCard>(&window)->finish(false);
    settle();
    return 0;
}
