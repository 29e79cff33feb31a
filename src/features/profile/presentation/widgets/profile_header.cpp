/*
 * Draws and runs the top of the profile page: a card with avatar, name, number and link buttons on
 * a painted blue background. The constructor builds the widgets once; setProfile() then fills in
 * the user's data and can be called again whenever it changes. Buttons handle their own clicks,
 * while presses on the rest of the card come to the header's mouse handlers, which tell the avatar
 * from the other areas by position. Navigation goes through push() to the router found from this
 * widget. The icons are drawn in code by profileIcon().
 */
#include "features/profile/presentation/widgets/profile_header.h"

#include "features/profile/presentation/widgets/profile_cards.h"
#include "platform/router/router.h"
#include "shared/utils/platform_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

// Draws a named icon at `side` logical pixels. The shapes are laid out on a 24 × 24 grid and
// scaled by s: at side 16, s is 2/3 and the chevron's tip at (15, 12) lands on (10, 8). "chevron",
// "copy" and "qr" return early as bare glyphs; other names get the tinted square.
QPixmap profileIcon(const QString& name, int side) {
    // Twice the pixels at a ratio of 2: side 16 gives a 32 × 32 pixmap that still measures 16 in
    // layouts.
    QPixmap pm(QSize(side, side) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, side, side);
    const double s = side / 24.0;
    // The stroke scales with the icon, 1.8 grid units wide, so the proportions hold at any size.
    auto pen = [&](const QColor& c) { p.setPen(QPen(c, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); };
    const QColor blue(0x00, 0x93, 0xFF);
    if (name == QLatin1String("chevron")) {
        pen(QColor(0xB0, 0xB0, 0xB0));
        p.drawPolyline(QPolygonF{{9 * s, 6 * s}, {15 * s, 12 * s}, {9 * s, 18 * s}});
        return pm;
    }
    if (name == QLatin1String("copy")) {
        pen(QColor(0x8A, 0x8A, 0x8A));
        p.drawRoundedRect(QRectF(8 * s, 8 * s, 11 * s, 11 * s), 2 * s, 2 * s);
        p.drawPolyline(QPolygonF{{5 * s, 15 * s}, {5 * s, 5 * s}, {15 * s, 5 * s}});
        return pm;
    }
    if (name == QLatin1String("qr")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x33, 0x33));
        // The three corner marks of a QR code, each a dark square of 7, a white one of 4 and a
        // dark core of 2, all centred: 1.5 + 4 + 1.5 = 7 and 2.5 + 2 + 2.5 = 7. The brush ends
        // dark again, which the next mark and the two loose squares rely on.
        for (const QPointF& o : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)}) {
            p.drawRect(QRectF(o.x() * s, o.y() * s, 7 * s, 7 * s));
            p.setBrush(Qt::white);
            p.drawRect(QRectF((o.x() + 1.5) * s, (o.y() + 1.5) * s, 4 * s, 4 * s));
            p.setBrush(QColor(0x33, 0x33, 0x33));
            p.drawRect(QRectF((o.x() + 2.5) * s, (o.y() + 2.5) * s, 2 * s, 2 * s));
        }
        p.drawRect(QRectF(15 * s, 15 * s, 3 * s, 3 * s));
        p.drawRect(QRectF(19 * s, 19 * s, 2 * s, 2 * s));
        return pm;
    }
    // Menu icons: a tinted rounded square with a glyph.
    const QHash<QString, QColor> tint{{"settings", QColor(0x5B, 0x8D, 0xEF)}, {"feedback", QColor(0xFF, 0xA9, 0x3A)},
                                      {"update", QColor(0x2E, 0xC2, 0x7E)},   {"about", QColor(0x00, 0x93, 0xFF)},
                                      {"version", QColor(0x9B, 0x6B, 0xF2)},  {"enterprise", QColor(0xFF, 0x7A, 0x45)},
                                      {"profile", blue}};
    p.setPen(Qt::NoPen);
    // A name missing from the table gets the blue tint and, through the last branch below, the
    // person glyph, so an unknown name still yields a usable icon.
    p.setBrush(tint.value(name, blue));
    p.drawRoundedRect(r.adjusted(1 * s, 1 * s, -1 * s, -1 * s), 6 * s, 6 * s);
    pen(Qt::white);
    // The square needed a brush and no pen, the glyph needs the reverse; with the brush left on,
    // the outlines would be filled with the tint.
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("settings")) {
        p.drawEllipse(QPointF(12 * s, 12 * s), 5 * s, 5 * s);
        p.drawEllipse(QPointF(12 * s, 12 * s), 1.8 * s, 1.8 * s);
    } else if (name == QLatin1String("feedback")) {
        p.drawRoundedRect(QRectF(6 * s, 7 * s, 12 * s, 8 * s), 2 * s, 2 * s);
        p.drawLine(QPointF(9 * s, 15 * s), QPointF(8 * s, 18 * s));
    } else if (name == QLatin1String("update")) {
        p.drawLine(QPointF(12 * s, 6 * s), QPointF(12 * s, 16 * s));
        p.drawPolyline(QPolygonF{{8 * s, 12 * s}, {12 * s, 16 * s}, {16 * s, 12 * s}});
        p.drawLine(QPointF(7 * s, 18.5 * s), QPointF(17 * s, 18.5 * s));
    } else if (name == QLatin1String("about") || name == QLatin1String("version")) {
        p.drawEllipse(QPointF(12 * s, 12 * s), 6 * s, 6 * s);
        p.drawLine(QPointF(12 * s, 11 * s), QPointF(12 * s, 15 * s));
        p.drawPoint(QPointF(12 * s, 8.5 * s));
    } else if (name == QLatin1String("enterprise")) {
        p.drawRect(QRectF(7 * s, 6 * s, 10 * s, 12 * s));
        p.drawLine(QPointF(10 * s, 10 * s), QPointF(14 * s, 10 * s));
        p.drawLine(QPointF(10 * s, 13 * s), QPointF(14 * s, 13 * s));
    } else {
        p.drawEllipse(QPointF(12 * s, 9.5 * s), 3 * s, 3 * s);
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse: the shoulders, from y = 13 down to 17.5 on the grid.
        p.drawArc(QRectF(6.5 * s, 13 * s, 11 * s, 9 * s), 0, 180 * 16);
    }
    return pm;
}

namespace {

QPushButton* iconButton(QWidget* parent, const QString& name, const QString& icon, int side) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(QIcon(profileIcon(icon, side)));
    b->setIconSize(QSize(side, side));
    // Leaves two pixels around the icon on each side: the 14 pixel copy icon sits in an 18 × 18
    // button.
    b->setFixedSize(side + 4, side + 4);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    return b;
}

// A button that holds its own row of icon, title and chevron, as QPushButton alone can't place an
// icon at both ends. The title takes the spare width and pushes the chevron to the right edge.
QPushButton* linkCard(QWidget* parent, const QString& name, const QString& icon, const QString& title) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(48);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:10px;background:#F7F8FA;}"
                                    "QPushButton:hover{background:#EFF1F4;}"));
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    auto* i = new QLabel(b);
    i->setPixmap(profileIcon(icon, 22));
    auto* t = new QLabel(title, b);
    t->setTextFormat(Qt::PlainText);
    t->setStyleSheet(QStringLiteral("font-size:14px;color:#1A1A1A;"));
    auto* c = new QLabel(b);
    c->setPixmap(profileIcon(QStringLiteral("chevron"), 16));
    // Without this the labels would sit between the mouse and the button and swallow clicks on the
    // text and the icons.
    for (QLabel* l : {i, t, c}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(i);
    row->addWidget(t, 1);
    row->addWidget(c);
    return b;
}

}  // namespace

ProfileHeader::ProfileHeader(std::function<void()> onAvatarTap, QWidget* parent)
    : QWidget(parent), onAvatarTap_(std::move(onAvatarTap)) {
    setObjectName(QStringLiteral("profileHeader"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 28, 20, 12);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("profileHeaderCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#profileHeaderCard{background:white;border-radius:14px;}"));
    outer->addWidget(card_);
    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(16, 16, 12, 16);
    col->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    UserAvatar::Params face;
    face.size = 66;
    face.radius = 12;
    // Made without a picture; setProfile() supplies the face and the name. Its parent is card_, so
    // its geometry is in card coordinates, which mouseReleaseEvent() relies on.
    avatar_ = new UserAvatar(face, card_);
    avatar_->setCursor(Qt::PointingHandCursor);
    top->addWidget(avatar_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    name_ = new QLabel(card_);
    name_->setObjectName(QStringLiteral("profileHeaderName"));
    // The nickname is the user's own text; as plain text, markup in it is shown literally and not
    // rendered.
    name_->setTextFormat(Qt::PlainText);
    name_->setStyleSheet(QStringLiteral("font-size:20pt;font-weight:600;color:#1A1A1A;"));
    auto* numberRow = new QHBoxLayout;
    numberRow->setSpacing(4);
    number_ = new QLabel(card_);
    number_->setObjectName(QStringLiteral("profileHeaderNumber"));
    number_->setTextFormat(Qt::PlainText);
    number_->setStyleSheet(QStringLiteral("font-size:13px;color:#8A8A8A;"));
    copy_ = iconButton(card_, QStringLiteral("profileHeaderCopy"), QStringLiteral("copy"), 14);
    numberRow->addWidget(number_);
    numberRow->addWidget(copy_);
    numberRow->addStretch(1);
    // Equal stretches above and below keep the two text lines centred next to the taller avatar.
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addLayout(numberRow);
    texts->addStretch(1);
    top->addLayout(texts, 1);

    auto* ends = new QVBoxLayout;
    ends->setSpacing(2);
    qr_ = iconButton(card_, QStringLiteral("profileHeaderQr"), QStringLiteral("qr"), 22);
    chevron_ = iconButton(card_, QStringLiteral("profileHeaderChevron"), QStringLiteral("chevron"), 18);
    ends->addStretch(1);
    ends->addWidget(qr_, 0, Qt::AlignHCenter);
    ends->addWidget(chevron_, 0, Qt::AlignHCenter);
    ends->addStretch(1);
    top->addLayout(ends);
    col->addLayout(top);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    enterprise_ = linkCard(card_, QStringLiteral("profileHeaderEnterprise"), QStringLiteral("enterprise"),
                           QStringLiteral("企业号"));
    personal_ = linkCard(card_, QStringLiteral("profileHeaderPersonal"), QStringLiteral("profile"),
                         QStringLiteral("个人资料"));
    cards->addWidget(enterprise_, 1);
    cards->addWidget(personal_, 1);
    col->addLayout(cards);

    // The id is read at the time of the click, so it follows later setProfile() calls. It comes
    // from the property and not the label, whose text also carries the "Velora号：" prefix.
    connect(copy_, &QPushButton::clicked, this, [this] {
        const QString id = number_->property("veloraId").toString();
        QApplication::clipboard()->setText(id);
        ToastUtils::showCenterToast(this, QStringLiteral("已复制"));
    });
    // The returned task is not awaited: the card runs on its own and the header doesn't need its
    // result. The header passes no id, so the code doesn't depend on what number_ shows.
    connect(qr_, &QPushButton::clicked, this, [this] { QRCodeSheet::show(this); });
    connect(chevron_, &QPushButton::clicked, this, [this] { push(QStringLiteral("/personal_info")); });
    connect(enterprise_, &QPushButton::clicked, this, [this] { push(QStringLiteral("/profile/invite_codes")); });
    connect(personal_, &QPushButton::clicked, this, [this] { push(QStringLiteral("/personal_info")); });
    // Starts from an empty, signed-out state, so the name reads "未登录" until the first real profile
    // arrives.
    setProfile(UserInfoState{}, std::nullopt);
}

// Picks the first that applies: a non-empty nickname, then the stored user id, then the signed-out
// text. An empty nickname counts as none, so with a stored id of "42" the name is "42".
QString ProfileHeader::displayName(const UserInfoState& user, const std::optional<QString>& storedUserId) {
    if (user.nickname && !user.nickname->isEmpty()) return *user.nickname;
    if (!storedUserId) return QStringLiteral("未登录");
    return *storedUserId;
}

QString ProfileHeader::veloraId(const UserInfoState& user) {
    // Copies the custom fields into the map type that getVeloraId() takes. A user without custom
    // fields gives an empty map, not an early return, so the helper alone decides the result for
    // that case.
    QVariantMap custom;
    if (user.customInfo)
        for (auto it = user.customInfo->cbegin(); it != user.customInfo->cend(); ++it) custom.insert(it.key(), it.value());
    return MyUtil::getVeloraId(custom);
}

// The one place that writes user data into the widgets. Label, property and copy button are set
// from the same id, so the copied text always matches the number shown.
void ProfileHeader::setProfile(const UserInfoState& user, const std::optional<QString>& storedUserId) {
    const QString name = displayName(user, storedUserId);
    const QString id = veloraId(user);
    name_->setText(name);
    number_->setText(QStringLiteral("Velora号：") + id);
    number_->setProperty("veloraId", id);
    // With an empty id there is nothing to copy, so the button is hidden and can't overwrite the
    // clipboard with an empty string.
    copy_->setVisible(!id.isEmpty());
    avatar_->setFace(user.faceUrl, name);
}

void ProfileHeader::push(const QString& location) {
    // Outside a router the tap does nothing.
    if (Router* router = Router::of(this)) router->push(location);
}

void ProfileHeader::paintEvent(QPaintEvent*) {
    // The header background: a soft blue wash behind the card.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(0xD9, 0xEC, 0xFF));
    g.setColorAt(1, QColor(0xF2, 0xF7, 0xFF));
    p.fillRect(rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // A pale circle of radius 90, white at 70 / 255 or about 27 %, cut off by the top and right
    // edges: at a width of 360 it spans x from 210 to 390. The card is a child widget and paints
    // over it.
    p.drawEllipse(QPointF(width() - 60, 20), 90, 90);
}

// QWidget ignores a press by default, which would pass it to the parent, and the release would
// then go there too. Accepting it makes sure mouseReleaseEvent() is called here.
void ProfileHeader::mousePressEvent(QMouseEvent* event) { event->accept(); }

// Converts the position to card coordinates before testing it. With margins of 20 and 28, (30, 40)
// in the header is (10, 12) in the card: inside it but left of the avatar, which starts at x = 16,
// so it opens the personal information. The blue margin around the card and other mouse buttons do
// nothing.
void ProfileHeader::mouseReleaseEvent(QMouseEvent* event) {
    // A tap anywhere else on the card opens the personal information.
    const QPoint inCard = card_->mapFrom(this, event->position().toPoint());
    if (event->button() == Qt::LeftButton && card_->rect().contains(inCard)) {
        if (avatar_->geometry().contains(inCard)) {
            // Without a callback a tap on the avatar has no effect; it doesn't fall back to the
            // personal information page.
            if (onAvatarTap_) onAvatarTap_();
        } else {
            push(QStringLiteral("/personal_info"));
        }
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace velora
