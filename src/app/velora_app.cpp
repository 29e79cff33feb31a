#include "app/velora_app.h"

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace velora {

SplashView::SplashView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#splashView{background:#F5F5F5;}"));
    auto* col = new QVBoxLayout(this);
    col->addStretch(1);
    auto* name = new QLabel(QStringLiteral("Velora"), this);
    name->setAlignment(Qt::AlignCenter);
    QFont nameFont = name->font();
    nameFont.setPixelSize(36);
    nameFont.setBold(true);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color:#6750A4;"));
    auto* subtitle = new QLabel(QStringLiteral("Velora即时通讯"), this);
    subtitle->setAlignment(Qt::AlignCenter);
    QFont subFont = subtitle->font();
    subFont.setPixelSize(14);
    subtitle->setFont(subFont);
    subtitle->setStyleSheet(QStringLiteral("color:#757575;"));
    col->addWidget(name);
    col->addSpacing(8);
    col->addWidget(subtitle);
    col->addSpacing(64);
    col->addStretch(1);
}

void initApplicationLook() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) AppTheme::applyToApplication(app);
}

}  // namespace velora
