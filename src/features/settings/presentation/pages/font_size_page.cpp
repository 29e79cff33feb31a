/*
 * Builds the font size pane, a preview of three chat bubbles above a slider. The slider's handler
 * writes the chosen value to fontSizeProvider and restyles nothing itself; the watch on that
 * provider calls applyScale, which resizes the heading, the slider's font and the bubbles. The
 * heading grows with the scale, the bubbles with its square. applyScale dereferences slider_
 * unchecked, so the slider has to exist before the first call. With a null container the page
 * starts at the default scale and slider changes are not stored.
 */
#include "features/settings/presentation/pages/font_size_page.h"

#include "shared/preferences/font_size_provider.h"
#include "features/settings/presentation/widgets/font_size_slider.h"
#include "platform/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace velora {

namespace {
constexpr int kBubblePx = 16;

// A 45 circle with a person drawn in it.
QLabel* avatar(QWidget* parent) {
    QPixmap pixmap(90, 90);
    // 90 device pixels at ratio 2 make 45 logical units, so the drawing below uses 45-based
    // coordinates and stays sharp on high-density screens.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC9, 0xD6, 0xE8));
    p.drawEllipse(QRectF(0, 0, 45, 45));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(15.5, 9, 14, 14));
    QPainterPath body;
    body.addEllipse(QRectF(9, 25, 27, 24));
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, 45, 45));
    // The shoulders' ellipse runs from y 25 to 49, past the circle's edge at 45, so it is cut to
    // the circle.
    p.drawPath(body.intersected(clip));
    p.end();
    auto* label = new QLabel(parent);
    label->setFixedSize(45, 45);
    label->setPixmap(pixmap);
    return label;
}

QLabel* bubble(const QString& text, bool outgoing, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(outgoing ? QStringLiteral("previewOutgoing") : QStringLiteral("previewIncoming"));
    // The raw text is kept as a property because applyScale builds the label's markup from it on
    // each change; until then the bubble is empty.
    label->setProperty("plainText", text);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setMaximumWidth(outgoing ? 160 : 296);
    label->setMinimumHeight(46);
    label->setContentsMargins(12, 8, 12, 8);
    // No font size here: a size in a style sheet would win over the setFont call in applyScale.
    label->setStyleSheet(outgoing ? QStringLiteral("QLabel{background:#3D8FED;color:white;border-radius:8px;}")
                                  : QStringLiteral("QLabel{background:white;color:#1F1F1F;border-radius:8px;}"));
    return label;
}
}  // namespace

FontSizePage::FontSizePage(ProviderContainer* container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("FontSizePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("fontSizeCard"));
    card->setMaximumWidth(510);
    outer->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch();

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(labels_.add(QStringLiteral("字体大小"), 16, true, card));
    layout->addSpacing(16);

    auto* preview = new QWidget(card);
    preview->setObjectName(QStringLiteral("fontSizePreview"));
    preview->setAttribute(Qt::WA_StyledBackground);
    preview->setStyleSheet(QStringLiteral("#fontSizePreview{background:#F2F3F5;border-radius:8px;}"));
    preview->setMinimumHeight(287);
    auto* rows = new QVBoxLayout(preview);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(16);
    auto addRow = [&](const QString& text, bool outgoing) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        QLabel* b = bubble(text, outgoing, preview);
        bubbles_.append(b);
        if (outgoing) {
            row->addStretch();
            row->addWidget(b, 0, Qt::AlignTop);
            row->addWidget(avatar(preview), 0, Qt::AlignTop);
        } else {
            row->addWidget(avatar(preview), 0, Qt::AlignTop);
            row->addWidget(b, 0, Qt::AlignTop);
            row->addStretch();
        }
        rows->addLayout(row);
    };
    addRow(QStringLiteral("预览效果"), true);
    addRow(QStringLiteral("拖动下面的滑块，可设置字体大小。"), false);
    addRow(QStringLiteral("你好，这是一条聊天消息示例。"), false);
    rows->addStretch();
    layout->addWidget(preview);
    layout->addSpacing(48);

    const double scale = container ? container->read(fontSizeProvider)->state() : FontSizeNotifier::kDefaultScale;
    slider_ = new FontSizeSlider(scale, card);
    layout->addWidget(slider_);
    // The value travels through the provider and comes back by the watch below. container_ is
    // tested at the time of the change, as the container may be gone before the page.
    connect(slider_, &FontSizeSlider::changeRequested, this, [this](double value) {
        if (container_) container_->read(fontSizeProvider)->setFontSize(value);
    });
    if (container) container->watch(fontSizeProvider, this, [this](FontSizeNotifier* n) { applyScale(n->state()); });
    // Fills in the bubble texts for the first time, so it is needed even when the scale is the
    // default.
    applyScale(scale);
}

int FontSizePage::previewPixelSize() const {
    // The scale counts twice, once for the setting and once for the window's text scale on top. At
    // 1.25 that is 16 × 1.25 × 1.25 = 25 pixels, while a plain 16 pixel label gets 20.
    return std::max(1, static_cast<int>(std::lround(kBubblePx * labels_.scale() * labels_.scale())));
}

QList<QLabel*> FontSizePage::previewBubbles() const {
    QList<QLabel*> list;
    for (const auto& b : bubbles_)
        if (b) list.append(b);
    return list;
}

void FontSizePage::applyScale(double scale) {
    // Must come first: previewPixelSize reads the scale that this call stores in labels_.
    labels_.apply(scale);
    slider_->setFont(ScaledLabels::fontAt(13, false, scale));
    slider_->setScale(scale);
    const int px = previewPixelSize();
    for (const auto& b : bubbles_) {
        if (!b) continue;
        // The label renders rich text, so the raw text is escaped to show characters such as <
        // literally.
        b->setText(QStringLiteral("<p style=\"line-height:125%;margin:0\">%1</p>")
                       .arg(b->property("plainText").toString().toHtmlEscaped()));
        b->setFont(ScaledLabels::fontAt(kBubblePx, false, scale * scale));
        b->setProperty("pixelSize", px);
    }
}

}  // namespace velora
