#include "features/contacts/presentation/widgets/notice_dialog.h"

#include "features/contacts/presentation/widgets/dialog_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

NoticeDialog* NoticeDialog::show(QWidget* context, const QString& title, const QString& text, const QString& button,
                                 bool selectable) {
    if (!context) return nullptr;
    auto* dialog = new NoticeDialog(context, title, text, button, selectable);
    dialog->present();
    return dialog;
}

NoticeDialog::NoticeDialog(QWidget* context, const QString& title, const QString& text, const QString& button,
                           bool selectable)
    : WindowCard(context, Options{.cardWidth = 340, .cardName = QStringLiteral("noticeCard")}),
      title_(title),
      text_(text) {
    setObjectName(QStringLiteral("noticeDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(14);
    col->addWidget(DialogParts::plainLabel(card(), QStringLiteral("noticeTitle"), title,
                                           QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;")),
                   0, Qt::AlignHCenter);
    QLabel* body =
        DialogParts::plainLabel(card(), QStringLiteral("noticeText"), text, QStringLiteral("font-size:14px;color:#333;"));
    body->setWordWrap(true);
    if (selectable) body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(body, 0, Qt::AlignHCenter);
    button_ = new QPushButton(button, card());
    button_->setObjectName(QStringLiteral("noticeButton"));
    button_->setFixedHeight(38);
    button_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;}"));
    connect(button_, &QPushButton::clicked, this, [this] { finish(true); });
    col->addWidget(button_);
}

}  // namespace velora
