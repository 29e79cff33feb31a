/*
 * Shows the friend permissions page, a title bar above a single row that opens the contact block
 * list. The row is a button with its own layout holding a label and a chevron, and a click pushes
 * the block list's route.
 */
#include "features/settings/presentation/privacy_pages/friend_permissions_page.h"

#include "platform/router/router.h"
#include "shared/widgets/page_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

FriendPermissionsPage::FriendPermissionsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("friendPermissionsPage"));
    // A QWidget subclass needs this attribute to paint a background from its style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#friendPermissionsPage{background:#F5F6F8;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new PageTitleBar(QStringLiteral("朋友权限"), this));

    blacklist_ = new QPushButton(this);
    blacklist_->setObjectName(QStringLiteral("blacklistEntry"));
    blacklist_->setCursor(Qt::PointingHandCursor);
    blacklist_->setFixedHeight(52);
    blacklist_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:12px;background:white;}"
                                             "QPushButton:hover{background:#F7F8FA;}"));
    auto* row = new QHBoxLayout(blacklist_);
    row->setContentsMargins(16, 0, 12, 0);
    auto* label = new QLabel(QStringLiteral("通讯录黑名单"), blacklist_);
    label->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;background:transparent;"));
    auto* chevron = new QLabel(QStringLiteral("›"), blacklist_);
    chevron->setStyleSheet(QStringLiteral("font-size:22px;color:#BBBBBB;background:transparent;"));
    // The stretch of 1 gives the label the spare width, which pushes the chevron to the right
    // edge.
    row->addWidget(label, 1);
    row->addWidget(chevron);
    // Mouse events pass through both labels to the button, so a press on the text counts as a
    // press on the row.
    for (QLabel* l : {label, chevron}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(blacklist_, &QPushButton::clicked, this, [this] {
        // The router is looked up at the time of the click; without one the click does nothing.
        // push is used here, where the sign-out flow uses go.
        if (Router* router = Router::of(this)) router->push(QStringLiteral("/contact_blacklist"));
    });

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addWidget(blacklist_);
    body->addStretch(1);
    col->addLayout(body, 1);
}

}  // namespace velora
