/*
 * Works out what a conversation row shows and paints it, and also supplies the row menu's entries
 * and place and the scroll offset for a row. Painting takes colours, preview and badges from
 * conversationRowLook, then draws the ground, the avatar, the first line and the second. What
 * stands at the right of a line is measured first, and the name or preview is elided to the room
 * left. Laid-out lines, badge sizes, time texts and pictures are kept between paints. fontsFor has
 * to run before the other text helpers, because it sets the fonts they read and drops what was
 * measured with the old ones.
 */
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"

#include "core/storage/owner_files.h"
#include "platform/clock/clock.h"
#include "shared/utils/text_cut.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/badge/badge_count.h"
#include "shared/widgets/network_image_cache.h"
#include "shared/widgets/picture_wants.h"
#include "shared/widgets/shell_assets.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace velora {

namespace {

// More than a row's line is wide.
constexpr qsizetype kMaxLineUnits = 256;
const QColor kSelected(0x3D, 0x8F, 0xED);
const QColor kHovered(0xD3, 0xD3, 0xD3);
const QColor kPinned(0xE3, 0xE4, 0xE5);
const QColor kBorder(0xD7, 0xD7, 0xD7);
const QColor kName(0x1A, 0x1A, 0x1A);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kPreview(0xB2, 0xB2, 0xB2);
const QColor kDraft(0xED, 0x3D, 0x3D);
const QColor kRed(0xB3, 0x26, 0x1E);
const QColor kBellGround(0xEE, 0xEE, 0xEE);
const QColor kNoticesFrom(0xFF, 0x6B, 0x35);
const QColor kNoticesTo(0xFF, 0xA0, 0x7A);
const QString kSystemType = QStringLiteral("system");
constexpr int kMaxBadge = 99;
constexpr double kAvatarRadius = 12;
constexpr double kNoticesRadius = 8;

// Whole pixels, and at least 1 so that a small part never vanishes: 12 at scale 1.25 gives 15.
int scaled(double value, double scale) { return std::max(1, int(std::lround(value * scale))); }

QFont pixelFont(const QFont& base, double px, QFont::Weight weight = QFont::Normal) {
    QFont f = base;
    // QFont accepts only pixel sizes above zero, hence the lower bound.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(weight);
    return f;
}

// A picture of `size` logical pixels, drawn once by `draw` and then kept in
// the process's pixmap cache under `key`: rows repaint often, and rounded
// clips, SVG glyphs and text cost more than a copy.
QPixmap cachedPicture(const QString& key, QSize size, qreal dpr,
                      const std::function<void(QPainter&, const QRectF&)>& draw) {
    // Size and pixel ratio join the key, so that the same drawing at another scale or on another
    // screen gets its own entry: a 48 by 48 picture at ratio 2 ends in "|48x48|2".
    const QString fullKey = key + QStringLiteral("|%1x%2|%3").arg(size.width()).arg(size.height()).arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(fullKey, &pixmap)) return pixmap;
    // The pixmap is sized in device pixels while `draw` works in logical ones: a side of 48 at
    // ratio 1.5 gives 72 pixels, still drawn on as 48.
    pixmap = QPixmap(std::max(1, int(std::lround(size.width() * dpr))), std::max(1, int(std::lround(size.height() * dpr))));
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined content, and rounded pictures need their corners see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    // Painting has to be finished before the pixmap is copied into the cache and handed out.
    p.end();
    QPixmapCache::insert(fullKey, pixmap);
    return pixmap;
}

QPixmap cachedSquare(const QString& key, int side, qreal dpr,
                     const std::function<void(QPainter&, const QRectF&)>& draw) {
    return cachedPicture(key, QSize(side, side), dpr, draw);
}

}  // namespace

// A scale below 1 counts as 1, so rows never get smaller than their base size.
double conversationFontScale(double fontSize) { return std::max(1.0, fontSize); }

ConversationRowMetrics ConversationRowMetrics::forScale(double scale) {
    const double s = conversationFontScale(scale);
    return {int(std::lround(kRowHeight * s)), int(std::lround(kAvatar * s))};
}

double conversationFocusOffset(int index, double scale) {
    // Leaves two and a half rows above the one asked for: index 5 scrolls by 2.5 row heights,
    // while indexes 0 to 2 give 0.
    const double rows = index - 2.5;
    return rows > 0 ? rows * ConversationRowMetrics::kRowHeight * conversationFontScale(scale) : 0;
}

ConversationRowLook conversationRowLook(const Conversation& c, bool selected, bool hovered) {
    ConversationRowLook look;
    look.notices = c.type == kSystemType;
    // Selection wins over hover, and hover over pinning. Otherwise the colour keeps its default,
    // and the painting fills the ground only for a valid one.
    if (selected)
        look.background = kSelected;
    else if (hovered)
        look.background = kHovered;
    else if (c.isPinned)
        look.background = kPinned;
    look.nameColor = selected ? QColor(Qt::white) : kName;
    look.timeColor = selected ? QColor(Qt::white) : kGrey;
    // The open chat shows its draft itself; its row shows the last message.
    // One line whatever the text holds (a line break shows as a space), and a
    // long text is measured and elided by its prefix.
    look.preview = singleLine(truncateUnits(selected ? (c.lastMessage ? c.lastMessage->title : QString())
                                                     : c.displayLastMessage(),
                                            kMaxLineUnits, QStringLiteral("…")));
    look.previewColor = selected ? QColor(Qt::white) : (c.hasDraft() ? kDraft : kPreview);
    if (c.groupAtType || c.localAtType) {
        // groupAtType is read only when localAtType is unset, and the test above then guarantees
        // that it holds a value.
        const bool me = c.localAtType || *c.groupAtType == 1 || *c.groupAtType == 3;
        look.atBadge = me ? QStringLiteral("@我") : QStringLiteral("@全体");
    }
    // Badge and muted bell share one place at the end of the second line, so the bell shows only
    // with nothing unread; a muted row with unread messages is told by its grey badge.
    if (c.unreadCount > 0) {
        look.badgeText = BadgeCount::textFor(c.unreadCount, kMaxBadge);
        look.badgeColor = c.isMuted ? kGrey : kRed;
    } else {
        look.bellOff = c.isMuted;
    }
    return look;
}

QList<ConversationRowMenuEntry> conversationRowMenuEntries(const Conversation& c) {
    using Kind = ConversationRowMenuEntry::Kind;
    QList<ConversationRowMenuEntry> entries;
    // A system row can be neither pinned nor muted here, so its entries are just the divider and
    // the removal.
    if (c.type != kSystemType) {
        entries.append({Kind::pin, c.isPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶")});
        entries.append({Kind::mute, c.isMuted ? QStringLiteral("打开通知") : QStringLiteral("关闭通知")});
    }
    entries.append({Kind::divider, QString()});
    entries.append({Kind::remove, QStringLiteral("删除")});
    return entries;
}

QPoint conversationRowMenuPosition(QPoint pointer, QSize window, const QList<ConversationRowMenuEntry>& entries) {
    int height = 0;
    for (const ConversationRowMenuEntry& e : entries)
        height += e.kind == ConversationRowMenuEntry::Kind::divider ? kConversationRowMenuDividerHeight
                                                                    : kConversationRowMenuEntryHeight;
    int x = pointer.x();
    // A menu that would overflow is pushed back to 8 pixels from the edge. Were it 160 wide, a
    // pointer at 700 in a window of 800 would reach 860, so x becomes 632.
    if (x + kConversationRowMenuWidth > window.width()) x = window.width() - kConversationRowMenuWidth - 8;
    // Applied last, so in a window smaller than the menu the left edge stays in view and the right
    // one gives way; the same holds for top and bottom below.
    x = std::max(x, 8);
    int y = pointer.y();
    if (y + height > window.height()) y = window.height() - height - 8;
    y = std::max(y, 8);
    return {x, y};
}

// ---------------------------------------------------------------- painting

DesktopConversationItem::DesktopConversationItem(QObject* parent, NetworkImageCache* cache)
    : QStyledItemDelegate(parent), pictures_(new RowPictures(this, cache)) {
    connect(pictures_, &RowPictures::loaded, this, &DesktopConversationItem::pictureLoaded);
}

// Nothing is dropped here: fontsFor notices the new scale at the next paint and then empties the
// measured texts.
void DesktopConversationItem::setScale(double scale) { scale_ = conversationFontScale(scale); }

QSize DesktopConversationItem::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height depends on the scale alone, never on the row's content, which is what lets the
    // list view treat all rows as equally tall.
    return {std::max(1, option.rect.width()), ConversationRowMetrics::forScale(scale_).rowHeight};
}

QRect DesktopConversationItem::avatarRect(const QRect& row) const {
    const int side = ConversationRowMetrics::forScale(scale_).avatar;
    return {row.left() + ConversationRowMetrics::kPaddingX, row.top() + (row.height() - side) / 2, side, side};
}

void DesktopConversationItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The model gives no conversation for its "more pages" row, which is how that row ends up with
    // the spinner.
    const QVariant value = index.data(kConversationRole);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (value.canConvert<Conversation>())
        paintConversation(*painter, option, index, value.value<Conversation>());
    else
        paintMoreRow(*painter, option.rect);
    painter->restore();
}

void DesktopConversationItem::paintConversation(QPainter& p, const QStyleOptionViewItem& option,
                                                const QModelIndex& index, const Conversation& c) const {
    const QRect row = option.rect;
    // The first test keeps a row from counting as selected while no selection is set, even if its
    // own id were empty.
    const bool selected = !selectedId_.isEmpty() && c.conversationID == selectedId_;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const ConversationRowLook look = conversationRowLook(c, selected, hovered);
    const double s = scale_;
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;

    if (look.background.isValid()) p.fillRect(row, look.background);
    // A hairline on the bottom pixel row, fading into the next, as a
    // half-pixel stroke draws it: fills cost a tenth of a stroke's work.
    QColor border = kBorder;
    border.setAlpha(96);
    p.fillRect(QRect(row.left(), row.bottom(), row.width(), 1), border);
    border.setAlpha(32);
    p.fillRect(QRect(row.left(), row.bottom() + 1, row.width(), 1), border);

    const QRect avatar = avatarRect(row);
    paintAvatar(p, avatar, c, look.notices, dpr, {qobject_cast<const QAbstractItemView*>(option.widget), index});

    // QRect::right() is the last pixel inside, so the + 1 steps to the first one past the avatar.
    const int left = avatar.right() + 1 + scaled(12, s);
    const int right = row.right() - ConversationRowMetrics::kPaddingX;
    const int top = row.top() + ConversationRowMetrics::kPaddingY;
    // Whole-number halves: with 49 pixels inside the padding the first line gets 24, and the
    // second, measured from the bottom, gets 25.
    const int half = (row.height() - 2 * ConversationRowMetrics::kPaddingY) / 2;
    const QRect line1(left, top, std::max(0, right - left + 1), half);
    const QRect line2(left, top + half, line1.width(),
                      row.bottom() - ConversationRowMetrics::kPaddingY - top - half + 1);

    // First line: name, @ badge, time.
    const QFont base = option.font;
    const RowFonts& fonts = fontsFor(base);
    // Laid out without a room limit, so the time is shown in full and the name gives way to it.
    const LaidOutText time = laidOut(timeText(c), Line::time, std::nullopt);
    const int timeWidth = int(std::ceil(time.width));
    p.setPen(look.timeColor);
    drawLaidOut(p, line1, Qt::AlignRight, Line::time, time);

    // The name gets what the time, the @ badge and the gaps leave. On a line of 200 at scale 1, a
    // time of 30 leaves 162; a badge text of 20 makes a badge of 28 and, with its gap of 4, leaves
    // 130. A narrow row can take this below zero, hence the bounds where it is used.
    int nameRoom = line1.width() - timeWidth - scaled(8, s);
    int atWidth = 0;
    if (!look.atBadge.isEmpty()) {
        atWidth = int(std::ceil(laidOut(look.atBadge, Line::at, std::nullopt).width)) + scaled(8, s);
        nameRoom -= atWidth + scaled(4, s);
    }
    const LaidOutText name =
        laidOut(truncateUnits(c.showName, kMaxLineUnits, QStringLiteral("…")), Line::name, std::max(0, nameRoom));
    p.setPen(look.nameColor);
    drawLaidOut(p, QRect(line1.left(), line1.top(), std::max(0, nameRoom), line1.height()), Qt::AlignLeft, Line::name,
                name);
    if (atWidth > 0) {
        // Placed by the width of the name as laid out, not by its room, so the badge follows
        // closely behind a short name.
        const int x = line1.left() + int(std::ceil(name.width)) + scaled(4, s);
        const int h = scaled(16, s);
        const QRectF badge(x, line1.center().y() - h / 2.0 + 0.5, atWidth, h);
        QColor ground = kRed;
        ground.setAlphaF(0.1);
        p.setPen(QPen(kRed, 0.5));
        p.setBrush(ground);
        p.drawRoundedRect(badge, 3 * s, 3 * s);
        p.setFont(fonts[Line::at]);
        p.setPen(kRed);
        p.drawText(badge, Qt::AlignCenter, look.atBadge);
    }

    // Second line: preview, then the unread badge or the muted bell.
    int trailing = 0;
    if (!look.badgeText.isEmpty()) {
        // The badge's size and picture, worked out once for its text, colour
        // and scale; its top may fall on half a pixel, which the picture holds.
        const QSize size = badgeSize(look.badgeText);
        // The height is a whole number, so the top falls on a pixel or exactly halfway between
        // two.
        const double y = line2.center().y() - size.height() / 2.0 + 0.5;
        const int top = int(std::floor(y));
        const double offset = y - top;
        // Holds all that changes the picture: font and scale in badgeKey_, then text, colour and
        // the offset in quarter pixels, so 0 or 2 here.
        const QString key = badgeKey_ + look.badgeText + QLatin1Char('|') +
                            QString::number(look.badgeColor.rgba(), 16) + QLatin1Char('|') +
                            QString::number(int(std::lround(offset * 4)));
        // The picture is one pixel taller than the badge, so that a half-pixel offset does not cut
        // off its foot.
        p.drawPixmap(QPoint(line2.right() + 1 - size.width(), top),
                     cachedPicture(key, QSize(size.width(), size.height() + 1), dpr, [&](QPainter& q, const QRectF&) {
                         BadgeCount::paint(q, QRectF(QPointF(0, offset), QSizeF(size)), look.badgeText,
                                           look.badgeColor, s, base);
                     }));
        trailing = size.width() + scaled(8, s);
    } else if (look.bellOff) {
        const int side = scaled(18, s);
        const QRectF circle(line2.right() + 1 - side, line2.center().y() - side / 2.0 + 0.5, side, side);
        p.setPen(Qt::NoPen);
        p.setBrush(kBellGround);
        p.drawEllipse(circle);
        const int glyph = scaled(12, s);
        p.drawPixmap(
            QPointF(circle.center().x() - glyph / 2.0, circle.center().y() - glyph / 2.0),
            cachedSquare(QStringLiteral("conversation.bellOff"), glyph, dpr, [glyph, dpr](QPainter& q, const QRectF&) {
                q.drawPixmap(
                    0, 0, assetPixmap(QStringLiteral("assets/icons/ui/bell_off.svg"), QSize(glyph, glyph), dpr, kGrey));
            }));
        trailing = side + scaled(8, s);
    }
    // Without badge or bell nothing is trailing and the preview has the whole line.
    const int previewRoom = std::max(0, line2.width() - trailing);
    p.setPen(look.previewColor);
    drawLaidOut(p, QRect(line2.left(), line2.top(), previewRoom, line2.height()), Qt::AlignLeft, Line::preview,
                laidOut(look.preview, Line::preview, previewRoom));
}

const DesktopConversationItem::RowFonts& DesktopConversationItem::fontsFor(const QFont& base) const {
    if (fonts_.scale == scale_ && fonts_.base == base) return fonts_;
    // The keys of these caches do not name the base font or the scale, so entries made with the
    // old ones would be found again and drawn at the wrong size.
    texts_.clear();
    badges_.clear();
    const double s = scale_;
    fonts_ = RowFonts{base, s,
                      {pixelFont(base, 12 * s), pixelFont(base, 15 * s, QFont::Medium), pixelFont(base, 11 * s),
                       pixelFont(base, 13 * s)}};
    // The pixmap cache is shared by the process and not emptied here, so badge pictures carry the
    // scale and font in their key.
    badgeKey_ = QStringLiteral("conversation.badge|%1|").arg(s) + base.key() + QLatin1Char('|');
    return fonts_;
}

QSize DesktopConversationItem::badgeSize(const QString& text) const {
    if (const auto found = badges_.constFind(text); found != badges_.cend()) return *found;
    constexpr qsizetype kMaxKept = 256;
    // Emptied as a whole when full, which bounds it without tracking use; what is still needed is
    // measured again.
    if (badges_.size() >= kMaxKept) badges_.clear();
    return *badges_.insert(text, BadgeCount::sizeFor(text, scale_, fonts_.base));
}

DesktopConversationItem::LaidOutText DesktopConversationItem::laidOut(const QString& text, Line font,
                                                                      std::optional<int> room) const {
    // Keyed by all that makes the line: the text, its font and its room.
    const TextKey key{text, font, room.value_or(-1)};
    // In the key -1 means that no room was given. It cannot meet a real room, since callers pass 0
    // or more.
    if (const auto found = texts_.constFind(key); found != texts_.cend()) return *found;
    constexpr qsizetype kMaxKept = 1024;
    if (texts_.size() >= kMaxKept) texts_.clear();
    // One line, laid out as QPainter::drawText lays out a line in a rectangle.
    LaidOutText line;
    // Eliding comes before the layout, so the width kept below is that of the text as drawn, dots
    // included.
    const QFont& face = fonts_[font];
    line.layout = std::make_shared<QTextLayout>(room ? QFontMetricsF(face).elidedText(text, Qt::ElideRight, *room) : text,
                                                face);
    // Keeps the layout information that Qt would otherwise drop at endLayout, so repeated draws
    // need not work it out again.
    line.layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    line.layout->setTextOption(option);
    line.layout->beginLayout();
    QTextLine only = line.layout->createLine();
    if (only.isValid()) {
        // So wide that the line takes the whole text; its real extent then comes from
        // naturalTextWidth.
        constexpr qreal kUnbounded = 0x01000000;
        only.setLineWidth(kUnbounded);
        only.setPosition(QPointF(0, 0));
        line.width = only.naturalTextWidth();
        line.height = only.height();
    }
    line.layout->endLayout();
    // Returned as a copy that shares the layout, so the time and name lines a paint still holds
    // outlive an emptying of the cache by a later call.
    return *texts_.insert(key, line);
}

void DesktopConversationItem::drawLaidOut(QPainter& p, const QRect& rect, Qt::Alignment side, Line font,
                                          const LaidOutText& line) const {
    const qreal x = side & Qt::AlignRight ? rect.x() + rect.width() - line.width : rect.x();
    p.setFont(fonts_[font]);
    line.layout->draw(&p, QPointF(x, rect.y() + (rect.height() - line.height) / 2));
}

void DesktopConversationItem::paintAvatar(QPainter& p, const QRect& rect, const Conversation& c, bool notices,
                                          qreal dpr, const ShownRow& row) const {
    const int side = rect.width();
    // A face's pixmap is kept only for an address that loaded: the address is
    // read (RowPictures) only when none is kept.
    const bool networkFace =
        !notices && !c.faceUrl.isEmpty() && c.faceUrl.size() <= NetworkImageCache::kMaxAddressLength;
    if (!networkFace) pictures_->drop(row.index);
    if (notices) {
        // The glyph's size goes into the key because the drawing depends on it, while
        // cachedPicture adds only the outer size and pixel ratio.
        const int glyph = scaled(24, scale_);
        p.drawPixmap(rect.topLeft(),
                     cachedSquare(QStringLiteral("conversation.notices|%1").arg(glyph), side, dpr,
                                  [glyph, dpr](QPainter& q, const QRectF& r) {
                                      QLinearGradient gradient(r.topLeft(), r.topRight());
                                      gradient.setColorAt(0, kNoticesFrom);
                                      gradient.setColorAt(1, kNoticesTo);
                                      q.setPen(Qt::NoPen);
                                      q.setBrush(gradient);
                                      q.drawRoundedRect(r, kNoticesRadius, kNoticesRadius);
                                      q.drawPixmap(QPointF(r.center().x() - glyph / 2.0, r.center().y() - glyph / 2.0),
                                                   assetPixmap(QStringLiteral("assets/icons/ui/megaphone.svg"),
                                                               QSize(glyph, glyph), dpr));
                                  }));
        return;
    }
    // Pictures are asked for in device pixels, so that they stay sharp on a dense screen: a side
    // of 48 at ratio 2 asks for 96 by 96.
    const QSize bound = (QSizeF(rect.size()) * dpr).toSize();
    if (networkFace) {
        const QString key = QStringLiteral("conversation.face|") + textDigest(c.faceUrl);
        QPixmap face;
        if (QPixmapCache::find(key + QStringLiteral("|%1|%2").arg(side).arg(dpr), &face)) {
            pictures_->drop(row.index);
            p.drawPixmap(rect.topLeft(), face);
            return;
        }
        const QImage picture = pictures_->picture(row.view, row.index, c.faceUrl, bound);
        // While there is no picture, the row falls through to the initial drawn below.
        if (!picture.isNull()) {
            p.drawPixmap(rect.topLeft(), cachedSquare(key, side, dpr, [&picture](QPainter& q, const QRectF& r) {
                             QPainterPath clip;
                             // The rounding becomes part of the kept picture, so later paints need
                             // no clip.
                             clip.addRoundedRect(r, kAvatarRadius, kAvatarRadius);
                             q.setClipPath(clip);
                             q.drawImage(r, picture);
                         }));
            return;
        }
    }
    const QFont base = p.font();
    const QString initial = UserAvatar::initialFor(c.showName);
    const QString name = c.showName;
    // Keyed by initial and colour instead of the name, so that names alike in both share one
    // picture; the base font is added below because the letter is drawn with it.
    const QString key =
        QStringLiteral("conversation.initial|%1|%2|").arg(initial).arg(UserAvatar::colorFor(name).rgba());
    p.drawPixmap(rect.topLeft(),
                 cachedSquare(key + base.key(), side, dpr, [&name, &base, dpr](QPainter& q, const QRectF& r) {
                     UserAvatar::paintFallback(q, r, name, kAvatarRadius, base, dpr);
                 }));
}

void DesktopConversationItem::paintMoreRow(QPainter& p, const QRect& rect) const {
    // A square of 20 around the row's centre.
    const QRectF spinner(rect.center().x() - 9.5, rect.center().y() - 9.5, 20, 20);
    p.setPen(QPen(kGrey, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The inset of 1 is half the pen's width and keeps the stroke inside the square. Qt counts
    // angles in sixteenths of a degree, anticlockwise from three o'clock: from the top through 270
    // degrees, leaving the upper right quarter open.
    p.drawArc(spinner.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
}

QString DesktopConversationItem::timeText(const Conversation& c) const {
    // A draft that has a time of its own counts by it, otherwise the last message's time does.
    const std::optional<QDateTime> time = c.hasDraft() && c.draftTime ? c.draftTime : c.lastMessageTime;
    // The wording is kept for one clock minute: 125,000 ms falls in minute 2, and from 180,000 ms
    // on the text is made anew.
    const qint64 minute = Clock::instance().nowMs() / 60'000;
    constexpr qsizetype kMaxKept = 2048;
    // Emptied before the reference below is taken, as clearing afterwards would leave it dangling.
    if (times_.size() > kMaxKept) times_.clear();
    TimeText& kept = times_[c.conversationID];
    // A new entry is filled here too, and a changed draft or message time renews the text within
    // the same minute.
    if (kept.minute != minute || kept.time != time) kept = {time, minute, c.displayTime()};
    return kept.text;
}

}  // namespace velora
