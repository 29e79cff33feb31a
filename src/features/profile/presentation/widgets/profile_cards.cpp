/*
 * Holds two modal cards: one draws a user id as a QR code, the other shows an avatar that can be
 * zoomed and dragged. Their static show functions are coroutines that create the card, present it
 * and resume the caller when it emits finished. The QR card takes the id from the profile state
 * once, at opening, so a later change does not redraw it. The avatar card puts its picture into a
 * graphics scene and handles the wheel through an event filter on the view's viewport.
 */
#include "features/profile/presentation/widgets/profile_cards.h"

#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/async/signal_awaiter.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/avatar/user_avatar.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace velora {

// ---- QRCodeSheet ----

QImage QRCodeSheet::render(const QString& text, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QByteArray utf8 = text.toUtf8();
    // Empty text has nothing to encode and yields the plain white square.
    if (utf8.isEmpty()) return image;
    // Version 0 lets libqrencode pick the smallest symbol that fits. The result is a C allocation,
    // so the unique_ptr carries QRcode_free to release it on each return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    // The encoder returns null when it fails, for instance on text too long for a symbol; the
    // image then stays white.
    if (!code) return image;
    constexpr int kQuiet = 4;
    // Four white modules on each side form the quiet zone scanners need to find the symbol. A
    // 21-module code thus takes 29 modules; at a side of 200 one module is about 6.9 pixels.
    const int modules = code->width + 2 * kQuiet;
    const double unit = double(side) / modules;
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of a module's byte tells black from white; the others carry
            // information about its role in the symbol.
            if (!(code->data[y * code->width + x] & 1)) continue;
            // Edges rounded outwards so neighbouring modules leave no seams.
            const int left = int((x + kQuiet) * unit), top = int((y + kQuiet) * unit);
            // With 29 modules on 200 pixels, x = 0 runs from 27 to 35 and x = 1 starts at 34, so
            // the two overlap by a pixel instead of leaving a gap.
            const int right = int((x + kQuiet + 1) * unit + 0.999), bottom = int((y + kQuiet + 1) * unit + 0.999);
            p.drawRect(left, top, right - left, bottom - top);
        }
    }
    return image;
}

QRCodeSheet::QRCodeSheet(QWidget* context, QString userId)
    : ProfileCard(context, QStringLiteral("我的二维码"), 128, QStringLiteral("qrCodeSheet")), userId_(std::move(userId)) {
    code_ = new QLabel(card());
    code_->setObjectName(QStringLiteral("qrCodeImage"));
    code_->setFixedSize(kCodeSide, kCodeSide);
    code_->setPixmap(QPixmap::fromImage(render(userId_, kCodeSide)));
    body()->addWidget(code_, 0, Qt::AlignHCenter);
    body()->addSpacing(14);
    auto* caption = new QLabel(QStringLiteral("扫一扫上面的二维码，加Velora好友"), card());
    caption->setObjectName(QStringLiteral("qrCodeCaption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("font-size:13px;color:#8A8A8A;"));
    body()->addWidget(caption);
}

QCoro::Task<> QRCodeSheet::show(QWidget* context) {
    if (!context) co_return;
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) container = ProviderContainer::root();
    // The nearest container wins over the root one. With no container or no loaded id the text is
    // empty.
    const QString userId = container ? container->read(userInfoProvider)->state().userId.value_or(QString()) : QString();
    co_await showWithInfo(context, userId);
}

QCoro::Task<> QRCodeSheet::showWithInfo(QWidget* context, QString userId) {
    if (!context) co_return;
    QPointer<QRCodeSheet> sheet = new QRCodeSheet(context, std::move(userId));
    sheet->present();
    co_await awaitSignal(sheet.data(), &WindowCard::finished);
}

// ---- AvatarPreviewDialog ----

namespace {

constexpr int kInset = 24;
constexpr int kMaxWidth = 360;
constexpr int kMaxHeight = 420;

// The largest square that fits inside the margins and both caps. An 800 by 600 window gives
// min(360, 420) = 360, an 800 by 300 one gives 252. The floor of 120 wins in tiny windows, even
// where the margins no longer fit.
int cardSide(const QWidget* window) {
    const int w = std::min(kMaxWidth, window->width() - 2 * kInset);
    const int h = std::min(kMaxHeight, window->height() - 2 * kInset);
    return std::max(120, std::min(w, h));
}

}  // namespace

// The context is dereferenced here to size the card, so it must not be null; show checks that
// first.
AvatarPreviewDialog::AvatarPreviewDialog(QWidget* context, std::optional<QString> faceUrl, QString displayName)
    : WindowCard(context, Options{.cardWidth = cardSide(context->window()), .radius = 12, .dimAlpha = 138,
                                  .cardName = QStringLiteral("avatarPreviewCard")}) {
    setObjectName(QStringLiteral("avatarPreviewDialog"));
    const int side = card()->width();
    card()->setFixedSize(side, side);

    view_ = new QGraphicsView(card());
    view_->setObjectName(QStringLiteral("avatarPreviewViewer"));
    view_->setGeometry(0, 0, side, side);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setStyleSheet(QStringLiteral("background:transparent;"));
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setDragMode(QGraphicsView::ScrollHandDrag);
    // Keeps the point under the cursor in place while the wheel changes the scale.
    view_->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    view_->setRenderHint(QPainter::SmoothPixmapTransform);
    auto* scene = new QGraphicsScene(view_);
    view_->setScene(scene);

    // A blank URL means no picture: the letter avatar alone.
    std::optional<QString> url = faceUrl;
    if (url && url->trimmed().isEmpty()) url.reset();
    UserAvatar::Params params;
    params.faceUrl = url;
    params.name = displayName;
    params.size = side;
    params.radius = 12;
    // Created without a parent because QGraphicsScene::addWidget accepts only top-level widgets.
    // The scene's proxy then owns it, and the scene belongs to the view.
    auto* face = new UserAvatar(params);
    face->setObjectName(QStringLiteral("avatarPreviewPicture"));
    face->setFixedSize(side, side);
    avatar_ = face;
    scene->addWidget(face);
    // Same size as the view, so at scale 1 there is nothing to drag; scrolling becomes possible
    // once the picture is enlarged.
    scene->setSceneRect(0, 0, side, side);
    // Wheel events arrive at the viewport, not at the view itself, so the filter has to sit there.
    view_->viewport()->installEventFilter(this);

    auto* close = new QPushButton(QStringLiteral("✕"), card());
    close->setObjectName(QStringLiteral("avatarPreviewClose"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(28, 28);
    close->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:14px;background:rgba(0,0,0,0.45);"
                                        "color:white;font-size:13px;}"));
    close->move(side - 28 - 8, 8);
    // The view covers the whole card, so the button must lie above it to be seen and clicked.
    close->raise();
    close_ = close;
    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
}

// The transform is only ever set as a uniform scale, so its horizontal factor is the zoom.
double AvatarPreviewDialog::scale() const { return view_->transform().m11(); }

bool AvatarPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const double step = wheel->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        // From 1.0, eleven steps up give about 4.65 and the twelfth stops at 5.0. The lower bound
        // keeps the picture from shrinking below the card.
        const double next = std::clamp(scale() * step, 1.0, 5.0);
        // Replaces the transform instead of multiplying it, since next is already the absolute
        // scale.
        view_->setTransform(QTransform::fromScale(next, next));
        // Consumed here, otherwise the view would also scroll by the same wheel turn.
        return true;
    }
    return WindowCard::eventFilter(watched, event);
}

QCoro::Task<> AvatarPreviewDialog::show(QWidget* context, std::optional<QString> faceUrl, QString displayName) {
    if (!context) co_return;
    QPointer<AvatarPreviewDialog> dialog = new AvatarPreviewDialog(context, std::move(faceUrl), std::move(displayName));
    dialog->present();
    co_await awaitSignal(dialog.data(), &WindowCard::finished);
}

}  // namespace velora
