/*
 * Assembles the top of a profile from a contact's fields: an avatar on the left and a column of
 * three text lines on the right. trimmedOr() settles the remark and nickname texts before
 * selectableLine() turns them into named labels. The texts are a snapshot taken at the call;
 * nothing here updates them later.
 */
#include "features/contacts/presentation/widgets/contact_profile_head.h"

#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace velora {

namespace {

// One line cut with an ellipsis to the column's width, the whole text in its
// tool-tip: a long remark or nickname never widens the column it sits in.
QLabel* selectableLine(QWidget* parent, const QString& name, const QString& text, const QString& style) {
    auto* label = new ElidedLabel(text, parent);
    label->setObjectName(name);
    label->setStyleSheet(style);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A text of only spaces counts as missing: "  " gives the fallback and " Ann " gives "Ann". The
// fallback itself comes back untrimmed.
QString trimmedOr(const QString& text, const QString& fallback) {
    const QString t = text.trimmed();
    return t.isEmpty() ? fallback : t;
}

}  // namespace

QWidget* contactProfileHead(QWidget* parent, const Contact& u, const QString& number, const QString& prefix,
                            int nameFontPx) {
    auto* head = new QWidget(parent);
    // Maximum makes the size hint the upper limit of the height, so a tall parent layout cannot
    // stretch the head.
    head->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    const QString name = u.displayName();
    UserAvatar::Params avatar;
    avatar.faceUrl = u.faceUrl;
    avatar.name = name;
    avatar.size = 68;
    avatar.radius = 12;
    row->addWidget(new UserAvatar(avatar, head), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(selectableLine(
        head, prefix + QStringLiteral("Name"), trimmedOr(u.remark, name),
        QStringLiteral("font-size:%1px;font-weight:600;color:#1A1A1A;background:transparent;").arg(nameFontPx)));
    const QString small = QStringLiteral("font-size:13px;color:#666;background:transparent;");
    texts->addWidget(selectableLine(head, prefix + QStringLiteral("Nickname"),
                                    QStringLiteral("昵称：") + trimmedOr(u.nickName, name), small));
    texts->addWidget(selectableLine(head, prefix + QStringLiteral("Number"), QStringLiteral("Velora号：") + number,
                                    small));
    texts->addStretch();
    // The stretch of 1 hands the column the width the avatar leaves, and the lines are cut to
    // that.
    row->addLayout(texts, 1);
    return head;
}

}  // namespace velora
