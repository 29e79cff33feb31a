/*
 * Shows the signed-in user's profile as a card of tappable rows and keeps the values current. The
 * constructor builds each row through one helper, which files the button in rows_ and, for text
 * rows, the value label in values_, both under the row's title. Taps hand over to ProfileEditFlows
 * or the avatar preview. The page writes no edited value itself: it watches userInfoProvider, and
 * refresh copies that state into the labels by title.
 */
#include "features/profile/presentation/pages/personal_info_page.h"

#include "features/profile/presentation/pages/profile_edit_flows.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "features/profile/presentation/widgets/profile_cards.h"
#include "features/profile/presentation/widgets/profile_header.h"
#include "platform/async/next_frame.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/avatar/user_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {

// The nickname counts only when it is not empty, then the user id, and 未登录 stands in when there is
// no id at all.
QString displayName(const UserInfoState& u) {
    if (u.nickname && !u.nickname->isEmpty()) return *u.nickname;
    if (u.userId) return *u.userId;
    return QStringLiteral("未登录");
}

// Absent and empty are treated alike, unlike value_or, which would let an empty string through.
QString orText(const std::optional<QString>& v, const QString& fallback) {
    return v && !v->isEmpty() ? *v : fallback;
}

}  // namespace

PersonalInfoPage::PersonalInfoPage(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("personalInfoPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#personalInfoPage{background:#F5F6F8;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("personalInfoBar"));
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 12, 0);
    back_ = new QPushButton(QStringLiteral("‹"), bar);
    back_->setObjectName(QStringLiteral("personalInfoBack"));
    back_->setFixedSize(32, 32);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;font-size:26px;color:#1A1A1A;}"));
    auto* title = new QLabel(QStringLiteral("个人资料"), bar);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    barRow->addWidget(back_);
    barRow->addWidget(title, 1);
    // Balances the 32 pixel back button on the left, so that the title stays centred in the bar.
    barRow->addSpacing(32);
    col->addWidget(bar);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("personalInfoCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#personalInfoCard{background:white;border-radius:14px;}"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);

    // Builds one row. With a trailing widget the row shows that widget and has no text value;
    // without one it gets a grey value label that refresh fills. The lambda captures the
    // constructor's locals by reference, so it may be used only while the constructor runs.
    auto addRow = [&](const QString& label, QWidget* trailing, std::function<void()> tap) {
        auto* b = new QPushButton(card);
        b->setObjectName(QStringLiteral("personalInfoRow"));
        b->setCursor(Qt::PointingHandCursor);
        // The taller row leaves the 48 pixel avatar 10 pixels above and below.
        b->setMinimumHeight(trailing ? 68 : 52);
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"
                                        "QPushButton:hover{background:#F7F8FA;}"));
        auto* row = new QHBoxLayout(b);
        row->setContentsMargins(16, 0, 12, 0);
        row->setSpacing(8);
        auto* t = new QLabel(label, b);
        t->setTextFormat(Qt::PlainText);
        t->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
        row->addWidget(t, 1);
        if (trailing) {
            // The avatar and the QR label are created without a parent; from here the row's button
            // owns them.
            trailing->setParent(b);
            row->addWidget(trailing);
        } else {
            auto* v = new QLabel(b);
            v->setTextFormat(Qt::PlainText);
            v->setStyleSheet(QStringLiteral("font-size:14px;color:#8A8A8A;"));
            v->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(v);
            values_.append({label, v});
        }
        auto* arrow = new QLabel(b);
        arrow->setPixmap(profileIcon(QStringLiteral("chevron"), 18));
        row->addWidget(arrow);
        // The children let the mouse through, so the whole row hovers and clicks as one button.
        for (QLabel* l : {t, arrow}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (trailing) trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(b, &QPushButton::clicked, this, std::move(tap));
        rows->addWidget(b);
        rows_.append({label, b});
    };
    // Looked up at each tap rather than once, because the container may be gone by then. The edit
    // flows do nothing for a null user, while the QR card opens with an empty id.
    auto user = [this]() -> UserInfoNotifier* {
        return container_ ? container_->read(userInfoProvider) : nullptr;
    };

    UserAvatar::Params face;
    face.size = 48;
    face.radius = 12;
    avatar_ = new UserAvatar(face);
    addRow(QStringLiteral("头像"), avatar_, [this, user] {
        if (UserInfoNotifier* u = user()) AvatarPreviewDialog::show(this, u->state().faceUrl, displayName(u->state()));
    });
    // The task returned by a flow is dropped: a QCoro task starts at once and runs on without its
    // handle.
    addRow(QStringLiteral("昵称"), nullptr, [this, user] { ProfileEditFlows::editNickname(this, user()); });
    addRow(QStringLiteral("Velora号"), nullptr, [this, user] { ProfileEditFlows::editUsername(this, user()); });
    addRow(QStringLiteral("手机号"), nullptr, [this, user] { ProfileEditFlows::editPhone(this, user()); });
    addRow(QStringLiteral("性别"), nullptr, [this, user] { ProfileEditFlows::editGender(this, user()); });
    auto* qr = new QLabel;
    qr->setPixmap(profileIcon(QStringLiteral("qr"), 20));
    addRow(QStringLiteral("我的二维码"), qr, [this, user] { ProfileEditFlows::showQrCard(this, user()); });

    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(20, 8, 20, 0);
    wrap->addWidget(card);
    col->addLayout(wrap);
    col->addStretch(1);

    connect(back_, &QPushButton::clicked, this, [this] {
        if (Router* r = Router::of(this)) r->pop();
    });
    // The page first draws what the holder has now, then asks for a reload after the next frame,
    // so opening does not wait for the network. The container is tested again in the delayed call,
    // as it may have gone in between.
    if (container_) container_->watch(userInfoProvider, this, [this](UserInfoNotifier*) { refresh(); });
    refresh();
    afterNextFrame(this, [this] {
        if (container_) container_->read(userInfoProvider)->refresh();
    });
}

// Titles are compared exactly, so they serve as keys as well as labels: renaming one in the
// constructor also changes what callers must ask for.
QPushButton* PersonalInfoPage::row(const QString& title) const {
    for (const auto& [t, b] : rows_)
        if (t == title) return b;
    return nullptr;
}

QString PersonalInfoPage::valueOf(const QString& title) const {
    for (const auto& [t, l] : values_)
        if (t == title) return l->text();
    return QString();
}

// Without a container an empty state is shown: 未登录 for the avatar's name and the placeholders in
// the rows.
void PersonalInfoPage::refresh() {
    const UserInfoState u = container_ ? container_->read(userInfoProvider)->state() : UserInfoState{};
    avatar_->setFace(u.faceUrl, displayName(u));
    const auto genderText = [](const std::optional<int>& g) {
        // An empty optional equals neither 1 nor 2, so an absent gender reads 未设置, as does 0 or
        // any other number.
        return g == 1 ? QStringLiteral("男") : g == 2 ? QStringLiteral("女") : QStringLiteral("未设置");
    };
    // The masked number wins over the plain one. If both are absent or empty, the row invites the
    // user to bind a phone.
    const QString phone = u.phoneMasked && !u.phoneMasked->isEmpty() ? *u.phoneMasked : u.phone.value_or(QString());
    const QList<QPair<QString, QString>> texts{
        {QStringLiteral("昵称"), u.nickname.value_or(QStringLiteral("未设置"))},
        {QStringLiteral("Velora号"), orText(u.username, QStringLiteral("点击设置"))},
        {QStringLiteral("手机号"), phone.isEmpty() ? QStringLiteral("点击绑定") : phone},
        {QStringLiteral("性别"), genderText(u.gender)},
    };
    // Labels and texts meet by title. A title that stands in only one of the two lists is passed
    // over silently, so both places must change together.
    for (const auto& [t, l] : values_)
        for (const auto& [k, v] : texts)
            if (k == t) {
                l->setText(v);
                // Only the nickname can be empty here, when it is present but blank; its label is
                // then hidden. The other values always have a placeholder.
                l->setVisible(!v.isEmpty());
            }
}

}  // namespace velora
