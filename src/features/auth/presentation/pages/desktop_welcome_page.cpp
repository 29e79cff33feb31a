/*
 * Builds the static welcome screen as one vertical column: logo, greeting, and two buttons that
 * push the login and register routes. The page keeps no state beyond the two button pointers,
 * which its accessors hand out.
 */
#include "features/auth/presentation/pages/desktop_welcome_page.h"

#include "features/auth/presentation/pages/auth_page_util.h"
#include "features/auth/presentation/widgets/auth_icons.h"
#include "features/auth/presentation/widgets/auth_primary_button.h"
#include "features/auth/presentation/widgets/auth_style.h"
#include "features/auth/presentation/widgets/auth_top_strip.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

DesktopWelcomePage::DesktopWelcomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopWelcomePage"));
    QVBoxLayout* column = AuthPageUtil::buildFrame(this, new AuthTopStrip({}, this));

    // The three stretches share spare height 2:3:2 among themselves, so 70 spare pixels would go
    // 20 above the logo, 30 between greeting and buttons, and 20 below.
    column->addStretch(2);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("welcomeLogo"));
    // The pixel ratio is passed along so that the icon can be drawn for the screen's density; the
    // label itself stays at 88 logical pixels.
    logo->setPixmap(authIcon(AuthIcon::logo, 88, devicePixelRatioF(), QColor()));
    logo->setFixedSize(88, 88);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(28);
    column->addWidget(AuthPageUtil::heading(QStringLiteral("Hi，欢迎来到Velora"), this), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(AuthPageUtil::subheading(QStringLiteral("登录Velora继续聊天"), this), 0, Qt::AlignHCenter);
    column->addStretch(3);

    auto* login = new AuthPrimaryButton(QStringLiteral("手机号/账号登录"), false, this);
    login->setObjectName(QStringLiteral("welcomeLoginButton"));
    login_ = login;
    column->addWidget(login_);
    column->addSpacing(10);
    register_ = AuthPageUtil::textButton(QStringLiteral("手机号注册"), this);
    register_->setObjectName(QStringLiteral("welcomeRegisterButton"));
    column->addWidget(register_, 0, Qt::AlignHCenter);
    column->addStretch(2);

    // Passing this as the context object ends the connection together with the page, so the lambda
    // cannot run on a destroyed one.
    connect(login_, &QPushButton::clicked, this, [this] { AuthPageUtil::push(this, QStringLiteral("/login")); });
    connect(register_, &QPushButton::clicked, this, [this] { AuthPageUtil::push(this, QStringLiteral("/register")); });
}

}  // namespace velora
