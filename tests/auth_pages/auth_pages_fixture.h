#pragma once

#include "api_fixture.h"

#include "features/auth/presentation/providers/auth_provider.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;
class QAbstractButton;

namespace velora::test {

// A fresh devserver; the process's REST client, store and chat SDK pointed at
// it; and a 400 × 600 window whose router shows the four account pages (and
// a bare "/conversation") over the window's own holders.
class AuthPagesTest : public AccountApiTest {
protected:
    static constexpr const char* kPhone = "13900000001";

    void SetUp() override;
    void TearDown() override;

    // Navigates and answers the new top page, after its queued first-frame work.
    QWidget* open(const QString& location);
    AuthNotifier* auth() { return container->read(authProvider); }

    static void type(QLineEdit* edit, const QString& text);
    static void click(QAbstractButton* button);
    // Runs the event loop a little (queued work, deferred deletes).
    static void settle();

    std::unique_ptr<QWidget> host;
    ProviderContainer* container = nullptr;
    Router* router = nullptr;
};

}  // namespace velora::test
