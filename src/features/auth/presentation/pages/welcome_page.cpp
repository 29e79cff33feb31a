/*
 * Fills the whole page with the welcome screen, which takes nothing from the container and has no
 * countdown to refresh.
 */
#include "features/auth/presentation/pages/welcome_page.h"

#include "features/auth/presentation/pages/desktop_welcome_page.h"

#include <QVBoxLayout>

namespace velora {

WelcomePage::WelcomePage(ProviderContainer&, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("welcomePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new DesktopWelcomePage(this);
    layout->addWidget(screen_);
}

}  // namespace velora
