/*
 * Gives the lock tests a known start in process-wide singletons: a signed-in user without a lock
 * password, and emptied stores and window registries afterwards. The singletons outlive each test,
 * so a derived fixture that overrides SetUp or TearDown must call these versions too.
 */
#pragma once

#include "app/lock/lock_password_hash.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"

#include <gtest/gtest.h>

namespace velora::test {

// The process's store with "u1" signed in and no lock password; the window
// hub and registry empty.
class SignedInFixture : public ::testing::Test {
protected:
    static inline const QString kUser = QStringLiteral("u1");

    void SetUp() override {
        UserStorage& storage = UserStorage::instance();
        if (!storage.isInitialized()) storage.init();
        ASSERT_TRUE(storage.saveLoginInfo(LoginResponse{QStringLiteral("t"), kUser, QStringLiteral("s")}));
        storage.removeLockPasswordForUser(kUser);
    }
    void TearDown() override {
        DesktopWindowManager::instance().resetForTest();
        MultiWindow::instance().resetForTest();
        UserStorage::instance().removeLockPasswordForUser(kUser);
        UserStorage::instance().clearAll(false);
    }
    static void storePassword(const QString& password) {
        // ASSERT_TRUE returns only from this helper, so a failed store is reported but the calling
        // test goes on.
        ASSERT_TRUE(UserStorage::instance().setLockPasswordForUser(kUser, LockPasswordHash::create(password)));
    }
};

}  // namespace velora::test
