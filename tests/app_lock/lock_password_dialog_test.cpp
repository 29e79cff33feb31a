/*
 * Drives the set-password dialog through SetLockPasswordManager: show() returns a task for the
 * outcome, and current() gives the open dialog, which the tests fill, save, hide or click. The
 * checks look at the task's bool, the toast over the window, the user store and the method calls
 * recorded for the main window. A task settles only when its dialog ends, so a test has to close
 * or replace the dialog before it runs the task.
 */
#include "lock_fixture.h"

#include "app/lock/lock_password_dialog.h"
#include "app/lock/lock_password_hash.h"
#include "app/lock/set_lock_password_manager.h"
#include "platform/clock/clock.h"
#include "shared/services/window_controller_extention.h"
#include "shared/utils/toast_utils.h"
#include "test_util.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace velora::test {
namespace {

struct Received {
    QList<MethodCall> calls;
};

// Both parameters are taken by value, so the coroutine's frame holds its own reference to the list
// even if the fixture is gone by then.
QCoro::Task<MethodReply> recordCall(std::shared_ptr<Received> received, MethodCall call) {
    received->calls.append(call);
    co_return MethodReply::success();
}

// A settings-like window showing the dialog, and a main window that records
// the methods it receives.
class LockPasswordDialogTest : public SignedInFixture {
protected:
    void SetUp() override {
        SignedInFixture::SetUp();
        Engine* main = MultiWindow::instance().createMainWindow();
        ASSERT_TRUE(main);
        ASSERT_TRUE(WindowControllerExtension::doCustomInitialize(WindowController::of(*main)));
        DesktopWindowManager::setCustomMethodHandler(
            main, [received = received](MethodCall call) { return recordCall(received, std::move(call)); });
        // The recording handler sits on this engine, and its id is made the main window's, so what
        // the dialog sends to the main window ends up in received.
        DesktopWindowManager::instance().setMainWindowId(main->id());
        window = std::make_unique<QWidget>();
        window->resize(500, 500);
        window->show();
    }
    void TearDown() override {
        // The dialog is hidden while its host window still exists, and the window goes before the
        // base fixture clears the registries and the store.
        SetLockPasswordManager::hide();
        window.reset();
        SignedInFixture::TearDown();
    }

    // Fills whichever dialog is open now. It uses EXPECT and a null return because ASSERT works
    // only in functions that return void; the callers assert on the pointer.
    LockPasswordDialog* fill(const QString& password, const QString& confirmation) {
        LockPasswordDialog* dialog = SetLockPasswordManager::current();
        EXPECT_TRUE(dialog);
        if (!dialog) return nullptr;
        dialog->passwordField()->setText(password);
        dialog->confirmField()->setText(confirmation);
        return dialog;
    }

    std::shared_ptr<Received> received = std::make_shared<Received>();
    std::unique_ptr<QWidget> window;
};

// All cases run on one open dialog, since a refusal must leave it in place. The trimmed length
// counts: " abc " has five characters but three after trimming, so it is too short, while "abcd"
// has four and gets as far as the comparison with the confirmation.
TEST_F(LockPasswordDialogTest, ShortOrMismatchedPasswordsAreRefusedWithTheDialogOpen) {
    struct Case {
        const char* password;
        const char* confirmation;
        QString toast;
    };
    const QString tooShort = QStringLiteral("密码不能少于4位");
    const QString mismatch = QStringLiteral("两次输入的密码不一致");
    const Case cases[] = {
        {"abc", "abc", tooShort},
        {"      ", "      ", tooShort},  // spaces only count as empty
        {" abc ", " abc ", tooShort},
        {"abcd", "abce", mismatch},
        {"abcd", "", mismatch},
    };
    auto result = SetLockPasswordManager::show(window.get());
    for (const Case& c : cases) {
        LockPasswordDialog* dialog = fill(QString::fromUtf8(c.password), QString::fromUtf8(c.confirmation));
        ASSERT_TRUE(dialog);
        run(dialog->save());
        EXPECT_EQ(ToastUtils::currentText(window.get()), c.toast) << c.password << " / " << c.confirmation;
        EXPECT_EQ(SetLockPasswordManager::current(), dialog);
        EXPECT_FALSE(dialog->isSaving());
    }
    // Checked once after the loop: a single accepted case would have left a password or a recorded
    // call behind.
    EXPECT_FALSE(UserStorage::instance().hasLockPassword());
    EXPECT_TRUE(received->calls.isEmpty());
    // The refused saves left the result pending; hiding the dialog settles it as false, so this
    // has to come before run().
    SetLockPasswordManager::hide();
    EXPECT_FALSE(run(std::move(result)));
}

// The first field takes the caret shortly after the dialog opens, unless the
// user has clicked into a field before then: the keys stay where they go.
TEST_F(LockPasswordDialogTest, TheOpeningFocusGoesToTheFirstFieldButTakesNoFieldTheUserChose) {
    // A widget has the focus only while its window is active, so hasFocus() below would stay false
    // without this.
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    for (const bool clickFirst : {false, true}) {
        SCOPED_TRACE(clickFirst);
        // Made before show(), so that the focus delay runs on virtual time and advancing by 150 ms
        // covers it without a real wait.
        ScopedVirtualClock clock;
        auto result = SetLockPasswordManager::show(window.get());
        LockPasswordDialog* dialog = SetLockPasswordManager::current();
        ASSERT_TRUE(dialog);
        QLineEdit* chosen = dialog->confirmField();
        if (clickFirst) QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->rect().center());
        clock->advance(std::chrono::milliseconds(150));
        QCoreApplication::processEvents();
        EXPECT_TRUE((clickFirst ? chosen : dialog->passwordField())->hasFocus());
        if (clickFirst) {
            // The keys go to whatever widget holds the focus, not straight to the chosen field, so
            // a stolen focus would put 2468 into the first field.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2468"));
            EXPECT_EQ(chosen->text(), QStringLiteral("2468"));
            EXPECT_TRUE(dialog->passwordField()->text().isEmpty());
        }
        SetLockPasswordManager::hide();
        EXPECT_FALSE(run(std::move(result)));
    }
}

TEST_F(LockPasswordDialogTest, SavingStoresASaltedHashAndTellsTheMainWindow) {
    auto result = SetLockPasswordManager::show(window.get());
    // One text has spaces round it and the other has none; both trim to the same four characters,
    // so they match.
    LockPasswordDialog* dialog = fill(QStringLiteral(" abcd "), QStringLiteral("abcd"));
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog->confirmField(), Qt::Key_Return);  // Enter in the confirmation saves
    EXPECT_TRUE(run(std::move(result)));
    EXPECT_FALSE(SetLockPasswordManager::current());
    EXPECT_EQ(ToastUtils::currentText(window.get()), QStringLiteral("锁定密码设置成功"));

    // The record has a random salt and can't be compared with a fixed text. It is verified against
    // the password, then used as the hash expected in the message.
    const QString stored = UserStorage::instance().getLockPasswordAsync().value_or(QString());
    EXPECT_TRUE(LockPasswordHash::verify(QStringLiteral("abcd"), stored));
    // The message may arrive later than the result, hence the wait; the assertion also keeps
    // first() from running on an empty list.
    ASSERT_TRUE(waitUntil([&] { return received->calls.size() == 1; }));
    const MethodCall& call = received->calls.first();
    EXPECT_EQ(call.method, QStringLiteral("lockPasswordUpdated"));
    EXPECT_EQ(call.arguments.toObject(),
              (QJsonObject{{QStringLiteral("hash"), stored}, {QStringLiteral("userId"), kUser}}));
}

TEST_F(LockPasswordDialogTest, WithoutASignedInUserNothingIsStoredAndNoSuccessIsReported) {
    ASSERT_TRUE(UserStorage::instance().removeLoginInfo());
    auto result = SetLockPasswordManager::show(window.get());
    LockPasswordDialog* dialog = fill(QStringLiteral("abcd"), QStringLiteral("abcd"));
    ASSERT_TRUE(dialog);
    run(dialog->save());
    // No hide() comes first: unlike a refused password, a save without a user settles the result
    // by itself.
    EXPECT_FALSE(run(std::move(result)));
    EXPECT_NE(ToastUtils::currentText(window.get()), QStringLiteral("锁定密码设置成功"));
    EXPECT_FALSE(UserStorage::instance().hasLockPassword());
    EXPECT_TRUE(received->calls.isEmpty());
}

TEST_F(LockPasswordDialogTest, ASecondShowReplacesTheFirstDialogWhoseResultIsFalse) {
    auto first = SetLockPasswordManager::show(window.get());
    // A QPointer turns null when the dialog is deleted, which may be some time after the second
    // show() has returned.
    QPointer<LockPasswordDialog> firstDialog = SetLockPasswordManager::current();
    auto second = SetLockPasswordManager::show(window.get());
    EXPECT_FALSE(run(std::move(first)));
    waitUntil([&] { return !firstDialog; });
    EXPECT_FALSE(firstDialog);
    ASSERT_TRUE(SetLockPasswordManager::current());

    // A tap beside the card cancels.
    QTest::mouseClick(SetLockPasswordManager::current(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(run(std::move(second)));
    EXPECT_FALSE(SetLockPasswordManager::current());
}

}  // namespace
}  // namespace velora::test
