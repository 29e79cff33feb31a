/*
 * Shows the chat backgrounds as a grid of clickable picture cards and keeps the cards in step with
 * the stored choice. A click does not repaint anything itself: it calls setBackground() on the
 * notifier, and the watch set up in the constructor then runs redraw(), which derives each picture
 * and caption style from the notifier's state. The custom card takes a detour through the
 * replaceable file picker before it reaches the same call. Cards and captions sit in two parallel
 * lists indexed by the enum value, so the build order matters.
 */
#include "features/settings/presentation/pages/chat_background_pane.h"

#include "shared/preferences/font_size_provider.h"
#include "platform/async/liveness.h"
#include "platform/state/provider_container.h"
#include "shared/utils/file_picker.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>



namespace velora {

namespace {
constexpr int kCardWidth = 154;
constexpr int kCardHeight = 122;
constexpr QRgb kAccent = 0xFF3D8FED;
// Cards are appended in this order, while card() and caption() index by the enum's numeric value.
// The two must agree: custom comes sixth here, so its value has to be 5, or a lookup would return
// another kind's card.
constexpr ChatBackgroundType kOrder[] = {ChatBackgroundType::defaults, ChatBackgroundType::chatBg1,
                                         ChatBackgroundType::chatBg2,  ChatBackgroundType::chatBg3,
                                         ChatBackgroundType::chatBg4,  ChatBackgroundType::custom};

QString captionOf(ChatBackgroundType type) {
    switch (type) {
    case ChatBackgroundType::defaults: return QStringLiteral("默认");
    case ChatBackgroundType::chatBg1: return QStringLiteral("青空涂鸦");
    case ChatBackgroundType::chatBg2: return QStringLiteral("山映平湖");
    case ChatBackgroundType::chatBg3: return QStringLiteral("隔窗听雨");
    case ChatBackgroundType::chatBg4: return QStringLiteral("星海泛舟");
    case ChatBackgroundType::custom: return QStringLiteral("自定义");
    }
    return {};
}

// One picture card: a rounded picture scaled to cover, a white tile with a
// thin border, or a grey tile with a "+".
class BackgroundCard : public QAbstractButton {
public:
    explicit BackgroundCard(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kCardWidth, kCardHeight);
        setCursor(Qt::PointingHandCursor);
    }
    void setPicture(const QString& file, bool plain) {
        // An empty name and a file that cannot be decoded both leave a null image, which
        // paintEvent() shows as the "+" tile. The file is read again on each call, so a redraw()
        // reloads the pictures.
        picture_ = file.isEmpty() ? QImage() : QImage(file);
        plain_ = plain;
        update();
    }
    QSize sizeHint() const override { return QSize(kCardWidth, kCardHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The half-pixel inset puts the centre of the 1 px border on pixel centres, so the outline
        // stays sharp and is not cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(r, 8, 8);
        if (plain_) {
            p.setPen(QColor(0xE5, 0xE5, 0xE5));
            p.setBrush(Qt::white);
            p.drawPath(clip);
            return;
        }
        if (!picture_.isNull()) {
            p.setClipPath(clip);
            // Scales to cover the card and centres the overflow, which the clip path cuts off. A
            // 300 × 200 picture on the 154 × 122 card becomes 183 × 122 and is drawn from x = (154
            // - 183) / 2 = -14, y = 0.
            const QSize cover = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            const QRect target(QPoint((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
            p.drawImage(target, picture_);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        p.drawPath(clip);
        p.setPen(QPen(QColor(0x99, 0x99, 0x99), 2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = r.center();
        p.drawLine(c + QPointF(-10, 0), c + QPointF(10, 0));
        p.drawLine(c + QPointF(0, -10), c + QPointF(0, 10));
    }

private:
    QImage picture_;
    bool plain_ = false;
};
}  // namespace

QCoro::Task<QString> pickImageFile(QWidget* context) {
    // The dialog belongs to the top-level window around the context, or to no window when there is
    // no context.
    const QStringList chosen = co_await pickExistingFiles(context ? context->window() : nullptr,
                                                          QStringLiteral("选择图片"),
                                                          QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"), false,
                                                          PickerFolder::pictures);
    // value(0) gives an empty string for an empty list, so a cancelled dialog needs no separate
    // branch; pickCustom() takes the empty path as "change nothing".
    co_return chosen.value(0);
}

ChatBackgroundPane::ChatBackgroundPane(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("ChatBackgroundPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(labels_.add(QStringLiteral("聊天背景"), 16, true, this));
    layout->addSpacing(6);
    QLabel* subtitle = labels_.add(QStringLiteral("选择聊天页面的背景样式"), 13, false, this);
    subtitle->setStyleSheet(QStringLiteral("color:#999999;"));
    layout->addWidget(subtitle);
    layout->addSpacing(16);

    // Three cards a row fill the 510 wide column (8 apart, rows 16 apart).
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(16);
    int index = 0;
    for (ChatBackgroundType type : kOrder) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(6);
        auto* card = new BackgroundCard(this);
        card->setObjectName(QStringLiteral("card_") + chatBackgroundTypeValue(type));
        QLabel* text = labels_.add(captionOf(type), 13, false, this);
        text->setAlignment(Qt::AlignHCenter);
        cell->addWidget(card);
        cell->addWidget(text);
        // Fills row by row: index 4 lands in row 1, column 1.
        grid->addLayout(cell, index / 3, index % 3);
        cards_.append(card);
        captions_.append(text);
        ++index;
        // The custom kind needs a path, so it goes through pickCustom(); the other kinds are
        // complete with their type, captured by value because the loop variable is gone when the
        // click comes.
        if (type == ChatBackgroundType::custom)
            connect(card, &QAbstractButton::clicked, this, [this]() { pickCustom(); });
        else
            connect(card, &QAbstractButton::clicked, this, [this, type]() {
                if (auto* n = notifier()) n->setBackground(type);
            });
    }
    layout->addLayout(grid);
    layout->addStretch();

    if (container) {
        container->watch(chatBackgroundProvider, this, [this](ChatBackgroundNotifier*) { redraw(); });
        container->watch(fontSizeProvider, this, [this](FontSizeNotifier* n) {
            // The labels are rescaled first and redraw() follows, so the bold face of the current
            // caption is set on top of the rescaled font. The constructor keeps the same order
            // below.
            labels_.apply(n->state());
            redraw();
        });
        labels_.apply(container->read(fontSizeProvider)->state());
    }
    redraw();
}

ChatBackgroundNotifier* ChatBackgroundPane::notifier() const {
    // Null without a container, including one destroyed in the meantime, since container_ is a
    // QPointer. Callers have to check.
    return container_ ? container_->read(chatBackgroundProvider) : nullptr;
}

QWidget* ChatBackgroundPane::card(ChatBackgroundType type) const { return cards_.value(static_cast<int>(type)); }

QLabel* ChatBackgroundPane::caption(ChatBackgroundType type) const { return captions_.value(static_cast<int>(type)); }

void ChatBackgroundPane::redraw() {
    // Without a notifier the cards are drawn from a default-constructed state.
    const ChatBackgroundState state = notifier() ? notifier()->state() : ChatBackgroundState{};
    for (ChatBackgroundType type : kOrder) {
        auto* c = static_cast<BackgroundCard*>(card(type));
        // The user's image appears on the custom card only while that kind is active; otherwise
        // the path is empty and the card shows "+".
        if (type == ChatBackgroundType::defaults)
            c->setPicture({}, true);
        else if (type == ChatBackgroundType::custom)
            c->setPicture(state.type == ChatBackgroundType::custom ? state.path : QString(), false);
        else
            c->setPicture(QStringLiteral(":/") + chatBackgroundAsset(type), false);
        const bool current = state.type == type;
        QLabel* text = caption(type);
        // Starts from the label's present font so that the scaled size survives and just the
        // weight changes.
        QFont font = text->font();
        font.setBold(current);
        text->setFont(font);
        text->setStyleSheet(QStringLiteral("color:%1;").arg(current ? QColor::fromRgba(kAccent).name() : QStringLiteral("#333333")));
    }
}

QCoro::Task<> ChatBackgroundPane::pickCustom() {
    // The pane can be destroyed while the dialog is open. The guard is therefore tested right
    // after the await, before notifier() reads a member.
    const CallGuard guard(this);
    auto picking = picker_(this);
    const QString path = co_await picking;
    if (!guard || path.isEmpty()) co_return;
    if (auto* n = notifier()) {
        auto setting = n->setBackground(ChatBackgroundType::custom, path);
        co_await setting;
    }
}

}  // namespace velora
