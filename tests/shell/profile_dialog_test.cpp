// The profile card and its dialog.
#include "app/shell/desktop_profile_dialog.h"
#include "core/config/app_config.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

#include "image_server.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

namespace velora {
namespace {

// The filled-in user the card tests start from; they copy it and blank single fields. It carries
// both the full and the masked phone number so a test can tell which one the card prefers, and its
// gender 2 is the value that shows as 女.
UserInfoState signedIn() {
    UserInfoState u;
    u.userId = QStringLiteral("u1001");
    u.nickname = QStringLiteral("林晓");
    u.gender = 2;
    u.username = QStringLiteral("linxiao");
    u.phone = QStringLiteral("13800001234");
    u.phoneMasked = QStringLiteral("138****1234");
    return u;
}

// Scans the card's label and value pairs and returns the first match. A missing row gives a marker
// text instead of an empty string, because a row can exist with an empty value, as 我的二维码 does.
QString valueOf(const DesktopProfileDialogContent& c, const QString& label) {
    for (const auto& [l, v] : c.rowTexts())
        if (l == label) return v;
    return QStringLiteral("<no row>");
}

TEST(ProfileDialogContentTest, ShowsTheProfileWithItsFallbackTexts) {
    DesktopProfileDialogContent full(signedIn(), QStringLiteral("VX8K2Q"), {});
    EXPECT_EQ(full.size(), QSize(396, 488));
    EXPECT_EQ(full.nameLabel()->text(), QStringLiteral("林晓"));
    EXPECT_EQ(full.accountLabel()->text(), QStringLiteral("Velora号： linxiao"));
    EXPECT_NE(full.copyButton(), nullptr);
    EXPECT_EQ(full.genderMark()->objectName(), QStringLiteral("genderFemale"));
    // Comparing the whole list fixes the order of the rows as well as their texts. The phone row
    // shows the masked number although the full one is also set.
    const QList<QPair<QString, QString>> rows{{"昵称", "林晓"},       {"Velora号", "linxiao"}, {"手机号", "138****1234"},
                                              {"性别", "女"},         {"我的二维码", ""},      {"我的企业号", "VX8K2Q"}};
    EXPECT_EQ(full.rowTexts(), rows);

    // No nickname: the user id stands in, also for the avatar's initial.
    UserInfoState noNick = signedIn();
    noNick.nickname.reset();
    // An empty username counts as not set: the account line says 未设置, the row invites a click, and
    // the copy button is left out.
    noNick.username = QString();
    // Without a masked form the phone row falls back to the full number.
    noNick.phoneMasked.reset();
    // A gender outside the known values gets no mark, and its row reads 未设置.
    noNick.gender = 7;
    // The empty enterprise code takes its whole row away instead of leaving a blank value.
    DesktopProfileDialogContent partial(noNick, QString(), {});
    EXPECT_EQ(partial.nameLabel()->text(), QStringLiteral("u1001"));
    EXPECT_EQ(partial.accountLabel()->text(), QStringLiteral("Velora号： 未设置"));
    EXPECT_EQ(partial.copyButton(), nullptr);
    EXPECT_EQ(partial.genderMark(), nullptr);
    EXPECT_EQ(valueOf(partial, "Velora号"), QStringLiteral("点击设置"));
    EXPECT_EQ(valueOf(partial, "手机号"), QStringLiteral("13800001234"));
    EXPECT_EQ(valueOf(partial, "性别"), QStringLiteral("未设置"));
    EXPECT_EQ(partial.row(QStringLiteral("我的企业号")), nullptr);

    // With neither nickname nor user id the name falls through to its last text, 未登录.
    DesktopProfileDialogContent empty(UserInfoState{}, QString(), {});
    EXPECT_EQ(empty.nameLabel()->text(), QStringLiteral("未登录"));
    EXPECT_EQ(valueOf(empty, "手机号"), QStringLiteral("点击绑定"));
}

TEST(ProfileDialogContentTest, RowsAndButtonsCallTheirActions) {
    // The callbacks below capture this list by reference, so it is declared before the card and
    // outlives it.
    QStringList called;
    ProfileDialogCallbacks callbacks;
    callbacks.close = [&] { called << "close"; };
    callbacks.editNickname = [&] { called << "nickname"; };
    callbacks.editUsername = [&] { called << "username"; };
    callbacks.editPhone = [&] { called << "phone"; };
    callbacks.editGender = [&] { called << "gender"; };
    callbacks.showQrCard = [&] { called << "qr"; };
    DesktopProfileDialogContent c(signedIn(), QStringLiteral("VX8K2Q"), callbacks);
    c.show();
    // All six rows are clicked, but the enterprise code row has no action. The expected list
    // therefore goes straight from qr to close.
    for (const char* label : {"昵称", "Velora号", "手机号", "性别", "我的二维码", "我的企业号"})
        QTest::mouseClick(c.row(QString::fromUtf8(label)), Qt::LeftButton);
    QTest::mouseClick(c.closeButton(), Qt::LeftButton);
    EXPECT_EQ(called, (QStringList{"nickname", "username", "phone", "gender", "qr", "close"}));

    // Copying needs no callback. The clipboard gets the bare username without the label in front
    // of it, and the toast is looked up on the card itself.
    QTest::mouseClick(c.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("linxiao"));
    EXPECT_EQ(ToastUtils::currentText(&c), QStringLiteral("已复制"));
}

// A window with a state container whose REST client asks a loopback server.
class ProfileDialogTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the window, and the container it owns, go before
    // the server does.
    test::ImageServer server;
    QWidget window;
    ProviderContainer* container = new ProviderContainer(&window);

    // Runs several rounds because handling one event can queue another. Deferred deletes are sent
    // by hand, since processEvents alone does not deliver them.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void SetUp() override {
        // Works on a copy of the current configuration, so only the base URL changes before it is
        // put back for the whole process.
        AppConfig config = AppConfig::instance();
        config.apiBaseUrl = server.url(QStringLiteral("/api"));
        AppConfig::replace(config);
        // The holder of this window asks through this test's client.
        container->invalidate(enterpriseCodeStatusProvider);
        window.resize(800, 700);
        window.show();
    }
    EnterpriseCodeStatus* status() { return container->read(enterpriseCodeStatusProvider); }
    // Counts requests that reached the server, whereas the test's own fetch counter watches the
    // state.
    int asked() const { return server.count(QStringLiteral("/api/chat/enterprise-code/current")); }
};

TEST_F(ProfileDialogTest, AFailingEnterpriseCodeIsAskedOncePerOpeningAndTheCardFollowsTheState) {
    container->read(userInfoProvider)->setState(signedIn());
    server.answer(QStringLiteral("/api/chat/enterprise-code/current"), {500, QByteArray("{}"), "application/json"});
    // Every fetch starts by turning loading on.
    int fetches = 0;
    // Connected before the dialog opens, so the loading change of the very first fetch is counted
    // too.
    QObject::connect(status(), &NotifierBase::changed, [&]() {
        if (status()->state().isLoading) ++fetches;
    });

    DesktopProfileDialog* dialog = showDesktopProfileDialog(&window);
    ASSERT_NE(dialog, nullptr);
    // Both conditions are needed. The request count reaches 1 while the answer is still under way,
    // and loading is also off before any fetch has begun.
    ASSERT_TRUE(test::waitUntil([&] { return asked() == 1 && !status()->state().isLoading; }));
    // The failure rebuilt the card, and the rebuilt card asked nothing more.
    settle();
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(dialog->content()->row(QStringLiteral("我的企业号")), nullptr);

    // A profile change rebuilds the card.
    UserInfoState renamed = signedIn();
    renamed.nickname = QStringLiteral("晓晓");
    container->read(userInfoProvider)->setState(renamed);
    settle();
    // The content is asked for again after settling, because a rebuild puts a new card in the
    // dialog and an older pointer may be gone.
    EXPECT_EQ(dialog->content()->nameLabel()->text(), QStringLiteral("晓晓"));
    EXPECT_EQ(fetches, 1);

    dialog->close();
    settle();
    // The old dialog must be gone before the next opening; its pointer is not used again until it
    // is assigned anew.
    ASSERT_EQ(DesktopProfileDialog::openOver(&window), nullptr);

    // The next opening asks again, and a code that arrives shows in its row.
    server.answer(QStringLiteral("/api/chat/enterprise-code/current"),
                  {200, QByteArray(R"({"code":0,"success":true,"data":{"bound":true,"enterpriseCode":"VX8K2Q","role":"OWNER"}})"),
                   "application/json"});
    dialog = showDesktopProfileDialog(&window);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->content()->row(QStringLiteral("我的企业号")) != nullptr; }));
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(asked(), 2);
    EXPECT_TRUE(status()->state().isOwner());
    dialog->close();
    settle();

    // With a code held, opening asks nothing.
    dialog = showDesktopProfileDialog(&window);
    // There is no change to wait for here, so the event loop is run to give an unwanted fetch its
    // chance to start. The counter staying at 2 is the proof.
    settle();
    EXPECT_EQ(fetches, 2);
}

}  // namespace
}  // namespace velora
