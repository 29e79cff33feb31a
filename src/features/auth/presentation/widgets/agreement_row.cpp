/*
 * Shows the centred consent sentence beside a tick box whose value the owner controls. A click
 * only emits tapped(); the picture changes when the owner calls setAgreed(), which stores the
 * value and redraws the icon. openLink() maps the href names written by sentence() to pages, and
 * is static so that another widget with the same names can use it.
 */
#include "features/auth/presentation/widgets/agreement_row.h"

#include "features/auth/presentation/widgets/auth_icons.h"
#include "shared/utils/auth_links.h"
#include "features/auth/presentation/widgets/auth_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace velora {

AgreementRow::AgreementRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("agreementRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addStretch(1);
    tick_ = new QToolButton(this);
    tick_->setObjectName(QStringLiteral("agreementTickBox"));
    tick_->setCursor(Qt::PointingHandCursor);
    // A click on the box leaves the keyboard focus where it was, for example in a text field.
    tick_->setFocusPolicy(Qt::NoFocus);
    tick_->setAutoRaise(true);
    tick_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
    // Same 18 px as the icon setAgreed() asks for; the 22 px button leaves 2 px around it.
    tick_->setIconSize(QSize(18, 18));
    tick_->setFixedSize(22, 22);
    connect(tick_, &QToolButton::clicked, this, &AgreementRow::tapped);
    row->addWidget(tick_);

    text_ = new QLabel(sentence(), this);
    text_->setObjectName(QStringLiteral("agreementText"));
    text_->setTextFormat(Qt::RichText);
    text_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    text_->setOpenExternalLinks(false);
    text_->setFont(AuthStyle::font(13));
    text_->setStyleSheet(QStringLiteral("color:%1;").arg(AuthStyle::css(AuthStyle::secondaryText())));
    connect(text_, &QLabel::linkActivated, this, &AgreementRow::openLink);
    row->addWidget(text_);
    row->addStretch(1);
    // Draws the first icon, so it must come after tick_ is created.
    setAgreed(false);
}

QString AgreementRow::sentence() {
    const QString link = AuthStyle::css(AuthStyle::blue());
    return QStringLiteral("我已阅读并同意<a href=\"agreement\" style=\"color:%1;text-decoration:none;\">《用户协议》</a>"
                          "和<a href=\"privacy\" style=\"color:%1;text-decoration:none;\">《隐私政策》</a>")
        .arg(link);
}

void AgreementRow::openLink(const QString& link) {
    // A name other than these two opens nothing.
    if (link == QLatin1String("agreement"))
        AuthLinks::openUrl(AuthLinks::agreementUrl());
    else if (link == QLatin1String("privacy"))
        AuthLinks::openUrl(AuthLinks::privacyUrl());
}

void AgreementRow::setAgreed(bool agreed) {
    agreed_ = agreed;
    tick_->setIcon(QIcon(authIcon(agreed ? AuthIcon::tickBoxOn : AuthIcon::tickBoxOff, 18, devicePixelRatioF(),
                                  agreed ? AuthStyle::blue() : AuthStyle::grey())));
}

}  // namespace velora
