#pragma once

#include "domain/conversation/conversation.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QTextLayout;

namespace velora {

class NetworkImageCache;
class RowPictures;

// The look and the sizes of one row of the conversation list.

// The list's font scale: the window's font-size setting, never below 1.0.
double conversationFontScale(double fontSize);

struct ConversationRowMetrics {
    static constexpr double kRowHeight = 67;
    static constexpr double kAvatar = 46;
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 10;

    int rowHeight = 67;
    int avatar = 46;

    static ConversationRowMetrics forScale(double scale);
};

// How far the list scrolls to show the row at `index`: two and a half rows
// stay above it, and the top rows need no scrolling.
double conversationFocusOffset(int index, double scale);

// What a row shows, decided from the conversation and the row's state.
struct ConversationRowLook {
    QColor background;  // invalid: none
    QColor nameColor;
    QColor timeColor;
    QString preview;
    QColor previewColor;
    QString atBadge;    // "@我", "@全体" or empty
    QString badgeText;  // the unread count, empty without unread messages
    QColor badgeColor;
    bool bellOff = false;  // muted without unread messages
    bool notices = false;  // the system-notices row
};

ConversationRowLook conversationRowLook(const Conversation& conversation, bool selected, bool hovered);

// The row menu: its entries and where it opens.
struct ConversationRowMenuEntry {
    enum class Kind { pin, mute, divider, remove };
    Kind kind;
    QString label;  // empty for the divider
};
QList<ConversationRowMenuEntry> conversationRowMenuEntries(const Conversation& conversation);

// The menu's top left corner inside a window of `window` size for a right
// click at `pointer` (window coordinates), from its assumed size: 48 per
// entry, 16 per divider, at least 150 wide; 8 from the window's edges where
// it would not fit.
QPoint conversationRowMenuPosition(QPoint pointer, QSize window, const QList<ConversationRowMenuEntry>& entries);
constexpr int kConversationRowMenuWidth = 150;
constexpr int kConversationRowMenuEntryHeight = 48;
constexpr int kConversationRowMenuDividerHeight = 16;

// Paints the rows of the conversation list. The list model gives the
// `Conversation` under Qt::UserRole; a row without one is the "more pages"
// row with its small progress indicator. Pictures come from the memory of
// the picture cache; a picture not there yet is loaded while its row shows
// it (RowPictures: one try while the row shows a picture that fails), and
// `pictureLoaded` tells the owner which face URL to repaint.
class DesktopConversationItem : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kConversationRole = Qt::UserRole;

    explicit DesktopConversationItem(QObject* parent = nullptr, NetworkImageCache* cache = nullptr);

    void setScale(double scale);
    double scale() const { return scale_; }
    void setSelectedId(const QString& conversationID) { selectedId_ = conversationID; }
    const QString& selectedId() const { return selectedId_; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the avatar goes inside a row at `row`.
    QRect avatarRect(const QRect& row) const;

Q_SIGNALS:
    void pictureLoaded(const QString& faceUrl);

private:
    // The row being painted, and the view it shows in.
    struct ShownRow {
        const QAbstractItemView* view;
        const QModelIndex& index;
    };
    void paintConversation(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index,
                           const Conversation& c) const;
    void paintAvatar(QPainter& p, const QRect& rect, const Conversation& c, bool notices, qreal dpr,
                     const ShownRow& row) const;
    void paintMoreRow(QPainter& p, const QRect& rect) const;
    // Conversation::displayTime, worked out again only when the row's time
    // or the minute changes (each working out reads the time zone).
    QString timeText(const Conversation& c) const;
    // The row's fonts for the list's font and the scale, made again only
    // when either changes (which also lets the laid-out lines go).
    enum class Line { time, name, at, preview };
    struct RowFonts {
        QFont base;
        double scale = 0;
        QFont fonts[4];
        const QFont& operator[](Line line) const { return fonts[int(line)]; }
    };
    const RowFonts& fontsFor(const QFont& base) const;
    // The unread badge's size for its text, in the row's fonts.
    QSize badgeSize(const QString& text) const;
    // A line of a row's text in its font, elided to `room` pixels (no room: as
    // wide as it is), laid out once and then drawn from its glyphs: a repaint
    // of the rows in view would otherwise shape every text twice.
    struct LaidOutText {
        std::shared_ptr<QTextLayout> layout;
        qreal width = 0;
        qreal height = 0;
    };
    LaidOutText laidOut(const QString& text, Line line, std::optional<int> room) const;
    // Draws `line` in `rect` with its font, centred on its height, at its
    // left or right.
    void drawLaidOut(QPainter& p, const QRect& rect, Qt::Alignment side, Line font, const LaidOutText& line) const;

    RowPictures* pictures_;
    double scale_ = 1.0;
    QString selectedId_;
    struct TimeText {
        std::optional<QDateTime> time;
        qint64 minute = 0;
        QString text;
    };
    mutable QHash<QString, TimeText> times_;
    mutable RowFonts fonts_;
    mutable QString badgeKey_;  // what the badge's pictures share: scale and font
    mutable QHash<QString, QSize> badges_;
    struct TextKey {
        QString text;
        Line line;
        int room;  // -1: no room
        friend bool operator==(const TextKey&, const TextKey&) = default;
        friend size_t qHash(const TextKey& key, size_t seed) { return qHashMulti(seed, key.text, int(key.line), key.room); }
    };
    mutable QHash<TextKey, LaidOutText> texts_;
};

}  // namespace velora
