// The edit dialogs, the QR card and the avatar preview, with fake callbacks
// or a canned REST server, on the virtual clock.
#include "test_server.h"

#include "core/config/app_config.h"
#include "core/network/dio_request.h"
#include "features/profile/presentation/pages/profile_edit_flows.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "features/profile/presentation/widgets/profile_cards.h"
#include "features/profile/presentation/widgets/profile_edit_dialogs.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"

#include "../support/test_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <chrono>

namespace velora {
namespace {

using std::chrono::seconds;

// Unlike a running event loop, processEvents called from a test body can leave deleteLater
// requests pending, so a closed dialog may still be in memory. The tests therefore ask openDialog
// whether one is open.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A shown window with a profile holder whose REST client talks to a canned
// server and whose chat SDK is not signed in.
class ProfileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConfig config = AppConfig::builtIn();
        config.apiBaseUrl = rest.base();
        AppConfig::replace(config);
        // The profile is set directly, without a request, so rest.seen() stays empty until a
        // dialog sends something. The edit dialogs start from these values, such as gender 2.
        UserInfoState me;
        me.userId = QStringLiteral("u1");
        me.nickname = QStringLiteral("林晓");
        me.gender = 2;
        me.phone = QStringLiteral("13800001234");
        me.phoneMasked = QStringLiteral("138****1234");
        user.setState(me);
        window.resize(800, 700);
        window.show();
        settle();
    }
    void TearDown() override { AppConfig::replace(AppConfig::builtIn()); }
    QString toast() { return ToastUtils::currentText(&window); }
    // Typing goes through key events, so a field's validator and length limit act on each
    // character as for a user. setText would pass by a validator.
    void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }

    // Destruction runs upwards: the window goes first with its dialogs, then the profile holder
    // they use, and only then the client and SDK to which that holder keeps pointers. Reordering
    // these members would leave dangling pointers.
    test::TestServer rest;
    ChatSdk sdk{nullptr};
    DioRequest client;
    UserInfoNotifier user{&sdk, &client};
    QWidget window;
};

TEST_F(ProfileDialogsTest, NicknameSheetRefusesBlanksAndShowsTheServersRefusal) {
    ProfileEditFlows::editNickname(&window, &user);
    EditTextSheet* sheet = EditTextSheet::openDialog(&window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("林晓"));
    EXPECT_EQ(sheet->field()->placeholderText(), QStringLiteral("输入新昵称"));

    // A 21st character cannot be typed.
    type(sheet->field(), QStringLiteral("abcdefghijklmnopqrstu"));
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("abcdefghijklmnopqrst"));
    sheet->field()->clear();
    // Inserts 21 characters at once, as a paste does. The limit cuts the text to 20 rather than
    // refusing it whole.
    sheet->field()->insert(QStringLiteral("一二三四五六七八九十一二三四五六七八九十多"));
    EXPECT_EQ(sheet->field()->text().size(), 20);

    type(sheet->field(), QStringLiteral("   "));
    click(sheet->confirmButton());
    EXPECT_EQ(toast(), QStringLiteral("昵称不能为空"));
    EXPECT_TRUE(rest.seen().isEmpty());
    EXPECT_EQ(EditTextSheet::openDialog(&window), sheet);

    rest.answer(QStringLiteral("/api/customer/profile/nickname"),
                {200, R"({"code":400,"success":false,"msg":"昵称包含敏感词","data":null})"});
    // The padded name must reach the server trimmed, as the body checked below shows. The refusal
    // comes as HTTP 200 with code 400, so the dialog has to go by the body, not the status.
    sheet->field()->setText(QStringLiteral("  新名  "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);  // Enter confirms
    // Both conditions are needed: the server sees the request before the sheet has handled the
    // answer, so the toast is certain only once isWorking is false.
    ASSERT_TRUE(test::waitUntil([&] { return rest.seen().size() == 1 && !sheet->isWorking(); }));
    EXPECT_EQ(rest.last().body, QByteArray(R"({"nickname":"新名"})"));
    EXPECT_EQ(toast(), QStringLiteral("昵称包含敏感词"));
    EXPECT_EQ(EditTextSheet::openDialog(&window), sheet);
    click(sheet->closeButton());
    EXPECT_FALSE(EditTextSheet::openDialog(&window));
}

TEST_F(ProfileDialogsTest, AccountNumberSheetSavesAndCloses) {
    rest.answer(QStringLiteral("/api/customer/profile/username"),
                {200, R"({"code":0,"success":true,"data":{"username":"linxiao2"}})"});
    ProfileEditFlows::editUsername(&window, &user);
    EditTextSheet* sheet = EditTextSheet::openDialog(&window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field()->text(), QString());
    click(sheet->confirmButton());
    EXPECT_EQ(toast(), QStringLiteral("Velora号不能为空"));
    type(sheet->field(), QStringLiteral("linxiao2"));
    click(sheet->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return !EditTextSheet::openDialog(&window); }));
    EXPECT_EQ(user.state().username, QStringLiteral("linxiao2"));
}

TEST_F(ProfileDialogsTest, GenderDialogSendsOnlyAChangeAndStaysOpenOnFailure) {
    ProfileEditFlows::editGender(&window, &user);
    GenderEditDialog* dialog = GenderEditDialog::openDialog(&window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->selected(), 2);
    // The choice still equals the stored gender 2, so confirming closes the dialog without a
    // request.
    click(dialog->confirmButton());
    EXPECT_FALSE(GenderEditDialog::openDialog(&window));
    EXPECT_TRUE(rest.seen().isEmpty());

    // A refusal with a text: shown, the dialog stays with the choice kept.
    rest.answer(QStringLiteral("/api/customer/profile/gender"),
                {200, R"({"code":400,"success":false,"msg":"性别参数错误","data":null})"});
    ProfileEditFlows::editGender(&window, &user);
    dialog = GenderEditDialog::openDialog(&window);
    ASSERT_TRUE(dialog);
    click(dialog->maleRow());
    EXPECT_EQ(dialog->selected(), 1);
    click(dialog->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return rest.seen().size() == 1 && !dialog->isWorking(); }));
    EXPECT_EQ(toast(), QStringLiteral("性别参数错误"));
    EXPECT_EQ(GenderEditDialog::openDialog(&window), dialog);
    EXPECT_EQ(dialog->selected(), 1);

    // The server takes it, the chat profile refuses: no text, still open.
    ToastUtils::showCenterToast(&window, QStringLiteral("-"));
    // The REST call succeeds, but the chat SDK is not signed in, so the second half of the change
    // fails without a text. The "-" toast set before must survive, which proves that no new one
    // was shown. The stored gender is already 1, since the server accepted it.
    rest.answer(QStringLiteral("/api/customer/profile/gender"),
                {200, R"({"code":0,"success":true,"data":{"gender":1}})"});
    click(dialog->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return rest.seen().size() == 2 && !dialog->isWorking(); }));
    EXPECT_EQ(toast(), QStringLiteral("-"));
    EXPECT_EQ(GenderEditDialog::openDialog(&window), dialog);
    EXPECT_EQ(user.state().gender, 1);
    click(dialog->closeButton());
}

// The phone dialog with fake callbacks.
class CaptchaModalTest : public ProfileDialogsTest {
protected:
    CaptchaModal* open(std::optional<QString> masked = QStringLiteral("138****1234")) {
        // The callbacks record their arguments and answer at once with whatever sendAnswer or
        // confirmAnswer holds at that moment. A test can thus change the answer between two clicks
        // on the same modal, and click's settle is enough to see the outcome.
        CaptchaModal::show(
            &window, QStringLiteral("13800001234"), masked,
            [this](QString phone, QString code) -> QCoro::Task<Outcome> {
                confirmed << phone + QLatin1Char('/') + code;
                co_return confirmAnswer;
            },
            [this](QString phone) -> QCoro::Task<std::optional<Outcome>> {
                sent << phone;
                co_return sendAnswer;
            });
        return CaptchaModal::openDialog(&window);
    }

    // The countdown runs on this clock, so it moves only when a test calls advance. A full minute
    // passes without real waiting.
    ScopedVirtualClock clock;
    QStringList sent;
    QStringList confirmed;
    std::optional<Outcome> sendAnswer = Outcome::success();
    Outcome confirmAnswer = Outcome::success();
};

TEST_F(CaptchaModalTest, MaskedNumberFirstAndTheEyeTogglesIt) {
    CaptchaModal* modal = open();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->currentNumber()->text(), QStringLiteral("138****1234"));
    click(modal->eyeButton());
    EXPECT_EQ(modal->currentNumber()->text(), QStringLiteral("13800001234"));
    click(modal->eyeButton());
    EXPECT_EQ(modal->currentNumber()->text(), QStringLiteral("138****1234"));
    click(modal->closeButton());

    // Without a masked form the number shows in full.
    modal = open(std::nullopt);
    EXPECT_EQ(modal->currentNumber()->text(), QStringLiteral("13800001234"));
    // The code takes digits only, at most six.
    QTest::keyClicks(modal->codeField(), QStringLiteral("12a34567"));
    EXPECT_EQ(modal->codeField()->text(), QStringLiteral("123456"));
    QTest::keyClicks(modal->phoneField(), QStringLiteral("139000000991"));
    EXPECT_EQ(modal->phoneField()->text(), QStringLiteral("13900000099"));
}

TEST_F(CaptchaModalTest, SendCountsDownOnlyAfterASuccessfulSend) {
    CaptchaModal* modal = open();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->sendButton()->text(), QStringLiteral("获取验证码"));

    // One digit short of the eleven required, so the number is refused before the callback runs
    // and no countdown starts.
    type(modal->phoneField(), QStringLiteral("1390000009"));  // ten characters
    click(modal->sendButton());
    EXPECT_EQ(toast(), QStringLiteral("请输入正确的新手机号"));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(modal->countdown(), 0);

    type(modal->phoneField(), QStringLiteral("13900000099"));
    sendAnswer = Outcome::failure(QStringLiteral("发送太频繁"));
    click(modal->sendButton());
    EXPECT_EQ(sent, QStringList{QStringLiteral("13900000099")});
    EXPECT_EQ(toast(), QStringLiteral("发送太频繁"));
    EXPECT_EQ(modal->countdown(), 0);
    EXPECT_EQ(modal->sendButton()->text(), QStringLiteral("获取验证码"));

    sendAnswer = Outcome::success();
    click(modal->sendButton());
    EXPECT_EQ(toast(), QStringLiteral("验证码已发送"));
    // The countdown begins at 60 at once, and each virtual second takes one off. By the middle of
    // the loop sent holds two entries, the refused send and the accepted one, and the click at 30
    // must not add a third.
    EXPECT_EQ(modal->sendButton()->text(), QStringLiteral("60秒后重发"));
    for (int left = 59; left >= 1; --left) {
        clock->advance(seconds(1));
        ASSERT_EQ(modal->sendButton()->text(), QString::number(left) + QStringLiteral("秒后重发"));
        if (left == 30) {
            click(modal->sendButton());  // inert while counting
            EXPECT_EQ(sent.size(), 2);
        }
    }
    // The sixtieth second brings the count to 0 and the first label back. No timer may stay
    // pending, or the modal would go on ticking after its countdown.
    clock->advance(seconds(1));
    EXPECT_EQ(modal->sendButton()->text(), QStringLiteral("获取验证码"));
    EXPECT_EQ(clock->pendingTimers(), 0);
    click(modal->sendButton());
    EXPECT_EQ(sent.size(), 3);
}

TEST_F(CaptchaModalTest, ReopeningDuringACountdownStartsAtZero) {
    CaptchaModal* modal = open();
    type(modal->phoneField(), QStringLiteral("13900000099"));
    click(modal->sendButton());
    clock->advance(seconds(5));
    EXPECT_EQ(modal->sendButton()->text(), QStringLiteral("55秒后重发"));
    click(modal->closeButton());
    settle();
    // The countdown belongs to the modal, not to the phone number: the new one starts at 0
    // although 55 seconds were left on the closed one.
    modal = open();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->sendButton()->text(), QStringLiteral("获取验证码"));
    EXPECT_EQ(modal->countdown(), 0);
}

TEST_F(CaptchaModalTest, ConfirmChecksBothFieldsAndReportsTheAnswer) {
    CaptchaModal* modal = open();
    type(modal->phoneField(), QStringLiteral("13900000099"));
    type(modal->codeField(), QStringLiteral("12345"));
    click(modal->confirmButton());
    EXPECT_EQ(toast(), QStringLiteral("请输入6位验证码"));
    type(modal->codeField(), QStringLiteral("123456"));
    // An empty failure text falls back to the general "change failed" message, while a text from
    // the callback is shown as it is. In both cases the modal stays open, so the user can try
    // again.
    confirmAnswer = Outcome::failure(QString());
    click(modal->confirmButton());
    EXPECT_EQ(toast(), QStringLiteral("修改失败"));
    confirmAnswer = Outcome::failure(QStringLiteral("验证码错误"));
    click(modal->confirmButton());
    EXPECT_EQ(toast(), QStringLiteral("验证码错误"));
    EXPECT_EQ(CaptchaModal::openDialog(&window), modal);
    confirmAnswer = Outcome::success();
    click(modal->confirmButton());
    EXPECT_EQ(toast(), QStringLiteral("修改成功"));
    EXPECT_FALSE(CaptchaModal::openDialog(&window));
    EXPECT_EQ(confirmed.last(), QStringLiteral("13900000099/123456"));
}

TEST_F(ProfileDialogsTest, QrCardEncodesTheUserIdAndPreviewFallsBack) {
    ProfileEditFlows::showQrCard(&window, &user);
    QRCodeSheet* sheet = QRCodeSheet::openDialog(&window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->encodedText(), QStringLiteral("u1"));
    EXPECT_EQ(sheet->codeLabel()->size(), QSize(160, 160));
    const QImage code = QRCodeSheet::render(QStringLiteral("u1"), 160);
    EXPECT_EQ(code.pixelColor(2, 2), QColor(Qt::white));  // the quiet zone
    EXPECT_NE(code, QRCodeSheet::render(QString(), 160));
    click(sheet->closeButton());
    EXPECT_FALSE(QRCodeSheet::openDialog(&window));

    // A URL of spaces counts as none, so the avatar gets no faceUrl at all instead of an address
    // that cannot load.
    AvatarPreviewDialog::show(&window, QStringLiteral("   "), QStringLiteral("林晓"));
    AvatarPreviewDialog* preview = AvatarPreviewDialog::openDialog(&window);
    ASSERT_TRUE(preview);
    EXPECT_LE(preview->card()->width(), 360);
    EXPECT_EQ(preview->card()->width(), preview->card()->height());
    auto* face = qobject_cast<UserAvatar*>(preview->avatar());
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->params().faceUrl);  // a blank URL: the letter avatar
    // Zooming out never goes below the fitted size.
    QWheelEvent out(QPointF(50, 50), preview->viewer()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event goes to the viewport, because that is the widget of a graphics view that receives
    // wheel input. A step of -120 is one notch outwards and leaves the scale at its lower bound of
    // 1.0; +120 then enlarges it.
    QCoreApplication::sendEvent(preview->viewer()->viewport(), &out);
    EXPECT_DOUBLE_EQ(preview->scale(), 1.0);
    QWheelEvent in(QPointF(50, 50), preview->viewer()->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(preview->viewer()->viewport(), &in);
    EXPECT_GT(preview->scale(), 1.0);
    EXPECT_EQ(preview->closeButton()->toolTip(), QStringLiteral("关闭"));
    click(preview->closeButton());
    EXPECT_FALSE(AvatarPreviewDialog::openDialog(&window));
}

}  // namespace
}  // namespace velora
