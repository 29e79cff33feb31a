/*
 * Builds a clickable card for an article notice: an optional cover, the text cut to two lines,
 * then the time and an arrow. The constructor lays out the parts but leaves the picture without
 * URL or geometry; resizeEvent supplies both, the URL once the cover has a width. Each resize also
 * cuts the text anew from the full content in notice_, so a wider card shows more words again. A
 * left click released on the card opens the article link.
 */
#include "features/notification/presentation/pages/article_notification_widget.h"

#include "features/notification/presentation/pages/notification_html.h"
#include "features/notification/presentation/pages/notification_page_parts.h"
#include "platform/logging/log_util.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/shell_assets.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace velora {

namespace {

// `text` cut to `lines` lines of `width`, the last ending in "…" when cut.
QString elideLines(const QString& text, const QFont& font, int width, int lines) {
    if (width <= 0) return text;
    // Newlines become spaces one for one, so the whole text is laid out as a single flowing
    // paragraph.
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QString out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides where the line breaks, so it must be set before textLength() is read.
        line.setLineWidth(width);
        const QString piece = flat.mid(line.textStart(), line.textLength());
        // Text left over after the last line means a cut. Everything from that line's start then
        // goes to elidedText, which adds the "…" because the text overflows: with 100 characters
        // and a second line covering 40 to 79, 80 < 100, so characters 40 to 99 are shortened to
        // `width`.
        if (i == lines - 1 && line.textStart() + line.textLength() < flat.size())
            out += QFontMetrics(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
        else
            out += piece;
    }
    layout.endLayout();
    return out;
}

}  // namespace

ArticleNotificationWidget::ArticleNotificationWidget(const SystemNotification& notice, bool dark, QWidget* parent)
    : QFrame(parent), notice_(notice) {
    setObjectName(QStringLiteral("articleNotice"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#articleNotice{background:%1;border:1px solid %2;border-radius:12px;}")
                      .arg(dark ? QStringLiteral("#1E1E1E") : QStringLiteral("white"),
                           dark ? QStringLiteral("#333333") : QStringLiteral("#EEEEEE")));
    auto* column = new QVBoxLayout(this);
    // Keeps the children inside the frame's 1-pixel border. The cover's corner radius is 11 to
    // match: the frame's 12 less that pixel.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    const QString coverUrl = notice.coverUrl.value_or(QString());
    if (!coverUrl.isEmpty()) {
        // A grey box with a picture mark lies under the picture: it shows while
        // the picture loads and when it cannot be had.
        cover_ = new QWidget(this);
        cover_->setObjectName(QStringLiteral("articleCover"));
        cover_->setAttribute(Qt::WA_StyledBackground);
        cover_->setStyleSheet(QStringLiteral("#articleCover{background:#E0E0E0;border-top-left-radius:11px;"
                                             "border-top-right-radius:11px;}"));
        cover_->setFixedHeight(kCoverHeight);
        auto* mark = new QLabel(cover_);
        mark->setPixmap(assetPixmap(QStringLiteral("assets/icons/notification/image.svg"), QSize(48, 48), 2.0,
                                    QColor(0x9E, 0x9E, 0x9E)));
        auto* centre = new QVBoxLayout(cover_);
        centre->addWidget(mark, 0, Qt::AlignCenter);
        // Created after the mark, so it is stacked above it, and kept out of the layout, so it can
        // fill the whole box; resizeEvent sets its geometry.
        picture_ = new CachedNetworkImage(cover_);
        picture_->setObjectName(QStringLiteral("articleCoverImage"));
        picture_->setCornerRadius(11);
        column->addWidget(cover_);
    }
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 14, 16, 14);
    body->setSpacing(10);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("articleText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("font-size:16px;font-weight:500;color:%1;border:none;")
                             .arg(dark ? QStringLiteral("#E0E0E0") : QStringLiteral("#1A1A1A")));
    body->addWidget(text_);
    auto* footer = new QHBoxLayout;
    auto* time = new QLabel(noticeTime(notice), this);
    time->setObjectName(QStringLiteral("articleTime"));
    time->setStyleSheet(QStringLiteral("color:#9E9E9E;font-size:12px;border:none;"));
    auto* arrow = new QLabel(this);
    arrow->setPixmap(assetPixmap(QStringLiteral("assets/icons/ui/chevron_right.svg"), QSize(16, 16), 2.0,
                                 QColor(0x9E, 0x9E, 0x9E)));
    arrow->setStyleSheet(QStringLiteral("border:none;"));
    footer->addWidget(time);
    footer->addStretch();
    footer->addWidget(arrow);
    body->addLayout(footer);
    column->addLayout(body);
    elide();
}

QString ArticleNotificationWidget::shownText() const { return text_->text(); }

void ArticleNotificationWidget::elide() {
    // The text's width inside the 1-pixel border and the 16-pixel inner space.
    const int width = this->width() - 2 - 32;
    // A card 600 wide leaves 566 for the text; one 80 wide leaves 46, which is not above 50, so
    // 520 is used instead.
    text_->setText(elideLines(notice_.content, text_->font(), width > 50 ? width : 520, 2));
}

void ArticleNotificationWidget::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (picture_) {
        picture_->setGeometry(cover_->rect());
        // The empty-URL check keeps later resizes from setting the same URL again; they just move
        // the picture.
        if (picture_->url().isEmpty() && cover_->width() > 0) picture_->setUrl(notice_.coverUrl.value_or(QString()));
    }
    elide();
}

void ArticleNotificationWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Letting the button go outside the card does not count as a click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    const std::optional<QUrl> link = articleLink(notice_);
    // A notice without a usable link ignores the click; the warning is for a link the system would
    // not open.
    if (link && !QDesktopServices::openUrl(*link))
        Log::w(QStringLiteral("打开文章链接失败: ") + link->toString());
}

}  // namespace velora
