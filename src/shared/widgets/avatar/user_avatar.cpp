/*
 * Draws a user's picture and handles taps and right clicks on it. A child widget loads the face
 * address; each change of its status repaints this one, which draws the initial or the glyph as
 * long as no picture is loaded. hasGestures decides whether mouse events are handled here or left
 * to the base class, and a completed left tap pushes the user-detail location onto the router. The
 * fallback drawing is static, so it works on a painter without an avatar widget.
 */
#include "shared/widgets/avatar/user_avatar.h"

#include "platform/router/location.h"
#include "platform/router/router.h"
#include "shared/services/page_locations.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/shell_assets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velora {

namespace {
const QColor kInitialColors[3] = {QColor(0xFD, 0xBB, 0x37), QColor(0x33, 0xC5, 0x58), QColor(0x3D, 0x8F, 0xED)};
const QColor kGlyphColor(0x75, 0x75, 0x75);
const QColor kGlyphBackground(0xE0, 0xE0, 0xE0);
constexpr int kInitialFontPx = 20;
}  // namespace

UserAvatar::UserAvatar(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    // At least one pixel, so a size of 0 or 0.4 still gives a valid square.
    const int side = std::max(1, int(std::lround(params_.size)));
    setFixedSize(side, side);
    picture_ = new CachedNetworkImage(this, params_.cache);
    picture_->setGeometry(rect());
    picture_->setCornerRadius(params_.radius);
    // Connected before setUrl so that a status change signalled during that call is not missed.
    connect(picture_, &CachedNetworkImage::statusChanged, this, [this]() { update(); });
    picture_->setUrl(params_.faceUrl.value_or(QString()));
    updateCursor();
}

QSize UserAvatar::sizeHint() const { return size(); }

void UserAvatar::setFace(std::optional<QString> faceUrl, std::optional<QString> name) {
    params_.faceUrl = std::move(faceUrl);
    params_.name = std::move(name);
    picture_->setUrl(params_.faceUrl.value_or(QString()));
    update();
}

bool UserAvatar::showsPicture() const { return picture_->status() == CachedNetworkImage::Status::Loaded; }

// A right click needs only its callback, while a tap needs both enableTap and a user id that is
// not empty. setFace changes none of these, so the cursor chosen in the constructor stays right.
bool UserAvatar::hasGestures() const {
    return static_cast<bool>(params_.onRightClick) || (params_.enableTap && !params_.userId.value_or(QString()).isEmpty());
}

void UserAvatar::updateCursor() {
    if (hasGestures())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QString UserAvatar::initialFor(const QString& name) {
    if (name.isEmpty()) return {};
    // A character outside the basic plane, such as an emoji, takes two units and is kept whole;
    // anything else takes one.
    const qsizetype length = (name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate()) ? 2 : 1;
    return name.left(length).toUpper();
}

QColor UserAvatar::colorFor(const QString& name) {
    if (name.isEmpty()) return kGlyphBackground;
    // "A" is 65 and 65 % 3 is 2, which picks the third colour; the same name gets the same colour
    // wherever it is drawn.
    return kInitialColors[name.at(0).unicode() % 3];
}

QString UserAvatar::userDetailLocation(const QString& userId, const std::optional<QString>& from,
                                       std::optional<bool> showChatButton, const std::optional<QString>& groupId) {
    return ContactsRoutes::routeUserDetail(userId, from, showChatButton, groupId);
}

void UserAvatar::paintFallback(QPainter& p, const QRectF& rect, const QString& name, double radius,
                               const QFont& base, qreal dpr) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    // Intersecting keeps a clip the caller has already set on the painter; replacing it could draw
    // outside the caller's area.
    p.setClipPath(clip, Qt::IntersectClip);
    if (name.isEmpty()) {
        p.fillRect(rect, kGlyphBackground);
        // The glyph takes 60% of the width: 37 gives 22, and the 7.5 left on each side is floored
        // to 7 so the icon is not offset by half a pixel.
        const int glyph = std::max(1, int(std::lround(rect.width() * 0.6)));
        const QPixmap icon =
            assetPixmap(QStringLiteral("assets/icons/ui/person.svg"), QSize(glyph, glyph), dpr, kGlyphColor);
        p.drawPixmap(QPointF(rect.left() + std::floor((rect.width() - glyph) / 2),
                             rect.top() + std::floor((rect.height() - glyph) / 2)),
                     icon);
        p.restore();
        return;
    }
    p.fillRect(rect, colorFor(name));
    QFont f = base;
    // The initial stays at 20 pixels whatever the rectangle's size.
    f.setPixelSize(kInitialFontPx);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect, Qt::AlignCenter, initialFor(name));
    p.restore();
}

void UserAvatar::paintEvent(QPaintEvent*) {
    if (showsPicture()) return;  // the picture covers everything
    QPainter p(this);
    paintFallback(p, QRectF(rect()), params_.name.value_or(QString()), params_.radius, font(), devicePixelRatioF());
}

void UserAvatar::mousePressEvent(QMouseEvent* event) {
    if (!hasGestures()) {
        // The base class ignores the event, so the click goes on to the parent, for example a row
        // that holds the avatar.
        QWidget::mousePressEvent(event);
        return;
    }
    // The right click acts on the press, not on the release, and leaves the tap state untouched.
    if (event->button() == Qt::RightButton && params_.onRightClick) {
        params_.onRightClick(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // Pressing another button clears the flag, which calls off a left tap in progress.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void UserAvatar::mouseReleaseEvent(QMouseEvent* event) {
    if (!hasGestures()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A tap needs the press and the release on the avatar; letting go outside its square does
    // nothing.
    const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // hasGestures may hold for the right click alone, so the tap's own conditions are tested
    // again. openUserDetail relies on this when it dereferences userId.
    if (tapped && params_.enableTap && !params_.userId.value_or(QString()).isEmpty()) openUserDetail();
}

void UserAvatar::openUserDetail() {
    Router* router = Router::of(this);
    if (!router) return;
    std::optional<QString> from;
    const QString path = router->currentPath();
    // Matches everything that begins with "/chat" but the conversation list only exactly; from
    // other pages no origin is passed on.
    if (path.startsWith(QStringLiteral("/chat")) || path == QStringLiteral("/conversation"))
        from = QStringLiteral("conversation");
    router->push(userDetailLocation(*params_.userId, from, params_.showChatButton, params_.groupId));
}

}  // namespace velora
