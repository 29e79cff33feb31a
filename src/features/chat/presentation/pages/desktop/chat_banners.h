#pragma once

// The row of a group chat between the header and the messages: the group
// notice card and the pinned-messages card, and the dialogs behind them.

#include "domain/chat/pinned_message.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

namespace velora {

class ElidedLineLabel;

// Up to two cards side by side: the notice (when given) first, the pinned
// messages (when any) second. Two cards share the width with 10 between
// them and 50 free at the right; one card leaves 250 free at its right.
class ChatBannersRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kRightSpaceTwo = 50;
    static constexpr int kRightSpaceOne = 250;
    static inline const QString kPinnedSeparator = QStringLiteral("；");

    explicit ChatBannersRow(QWidget* parent = nullptr);

    // `notice` is the notice to show (none once dismissed or when empty).
    void setContent(std::optional<QString> notice, QList<PinnedMessage> pinned);
    bool isEmpty() const { return !notice_ && pinned_.isEmpty(); }

    QWidget* noticeCard() const { return noticeCard_; }
    QWidget* pinnedCard() const { return pinnedCard_; }
    QToolButton* noticeClose() const { return noticeClose_; }
    ElidedLineLabel* noticeText() const { return noticeText_; }
    ElidedLineLabel* pinnedText() const { return pinnedText_; }

    // The card texts joined as the pinned card shows them.
    static QString pinnedLine(const QList<PinnedMessage>& pinned);

Q_SIGNALS:
    void noticeTapped(const QString& notice);
    void noticeDismissed(const QString& notice);
    void pinnedTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCard(const QString& name, const QString& iconAsset, ElidedLineLabel** text, QWidget* trailing);

    std::optional<QString> notice_;
    QList<PinnedMessage> pinned_;
    QHBoxLayout* row_ = nullptr;
    QWidget* noticeCard_ = nullptr;
    QWidget* pinnedCard_ = nullptr;
    QToolButton* noticeClose_ = nullptr;
    ElidedLineLabel* noticeText_ = nullptr;
    ElidedLineLabel* pinnedText_ = nullptr;
    QWidget* rightSpace_ = nullptr;
};

// "群公告" with the whole notice as selectable plain text and "关闭".
class GroupNoticeDialog : public WindowCard {
    Q_OBJECT
public:
    GroupNoticeDialog(QWidget* context, const QString& notice);
};

// "置顶消息 (n)": the entries, each on at most two lines; a tap on one
// answers it through `onOpen`; with `canUnpin` each has a close icon that
// answers through `onUnpin`. Both close the dialog.
class PinnedMessagesDialog : public WindowCard {
    Q_OBJECT
public:
    PinnedMessagesDialog(QWidget* context, const QList<PinnedMessage>& pinned, bool canUnpin,
                         std::function<void(const QString&)> onOpen, std::function<void(const QString&)> onUnpin);
    // The close icons shown (none for an ordinary member).
    QList<QToolButton*> unpinButtons() const { return unpinButtons_; }
    // The entry rows in list order.
    QList<QWidget*> entries() const { return entries_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> onOpen_;
    QList<QToolButton*> unpinButtons_;
    QList<QWidget*> entries_;
};

// "消息详情" with the text as selectable plain text in a scrolling area
// 400 wide, and "关闭".
class MessageDetailDialog : public WindowCard {
    Q_OBJECT
public:
    MessageDetailDialog(QWidget* context, const QString& text);
};

}  // namespace velora
