/*
 * Turns the state of a chat history search into one of four bodies and keeps a list model in step
 * with the hits. refresh reads the state, picks the body and passes the messages to the model,
 * which reports an appended page as inserted rows and anything else as a reset. The list asks
 * buildRow for its rows, which uses the caller's builder for messages and makes the trailing row
 * itself. Scrolling and the retry button lead back to the history holder, which is held weakly and
 * may be null.
 */
#include "features/chat/presentation/chat_history/pages/chat_history_results.h"

#include "features/chat/presentation/chat_history/pages/chat_history_texts.h"
#include "features/chat/presentation/chat_history/providers/chat_history_provider.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velora {

namespace {

constexpr int kTrailingHeight = 48;
const QColor kAccent(0x3D, 0x8F, 0xED);
const QColor kIconGrey(0xC4, 0xC7, 0xCC);

// The values are indexes into bodies_, so they must follow the order in which the constructor adds
// the bodies; the names in shownBody follow it too.
enum Body { kLoading, kError, kEmpty, kList };

QLabel* textLabel(QWidget* parent, const QString& name, const QString& style) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Error texts are shown as they are; without this QLabel could read markup in them as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// A drawn 56-pixel mark over the empty and error texts: a magnifier, or a
// circled exclamation mark.
class StateIcon : public QWidget {
public:
    StateIcon(bool error, QWidget* parent) : QWidget(parent), error_(error) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(error_ ? QColor(0xF5, 0x4A, 0x45) : kIconGrey, 3.5, Qt::SolidLine, Qt::RoundCap));
        if (error_) {
            p.drawEllipse(QRectF(6, 6, 44, 44));
            p.drawLine(QPointF(28, 17), QPointF(28, 31));
            // With the round pen cap a single point comes out as a dot as wide as the pen, 3.5
            // pixels.
            p.drawPoint(QPointF(28, 39));
            return;
        }
        p.drawEllipse(QRectF(8, 8, 30, 30));
        p.drawLine(QPointF(34, 34), QPointF(47, 47));
    }

private:
    bool error_;
};

// Stacks the items in the middle of a new holder, with a stretch above and below. The holder takes
// ownership, which is why callers may create the items without a parent.
QWidget* centredColumn(QWidget* parent, std::initializer_list<QWidget*> items) {
    auto* holder = new QWidget(parent);
    auto* col = new QVBoxLayout(holder);
    col->setSpacing(12);
    col->addStretch(1);
    for (QWidget* item : items) {
        item->setParent(holder);
        col->addWidget(item, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    return holder;
}

}  // namespace

// Checks whether the held messages are an unchanged start of the new list. If so only the
// difference is reported, which keeps existing rows; a shorter list or any differing message
// resets the model. Example: 20 held plus a trailing row, 50 new: row 20 is removed, rows 20 to 49
// are inserted, then the trailing row returns as row 50.
void ChatHistoryListModel::setRows(const QList<ChatMessage>& messages, bool trailing) {
    const qsizetype before = messages_.size();
    bool appended = messages.size() >= before;
    for (qsizetype i = 0; appended && i < before; ++i) appended = messages.at(i) == messages_.at(i);
    if (!appended) {
        beginResetModel();
        messages_ = messages;
        trailing_ = trailing;
        endResetModel();
        return;
    }
    // The trailing row goes first because the new messages take its index. It is removed and
    // inserted again even when it stays needed, so its widget may be built anew.
    if (trailing_) {
        beginRemoveRows(QModelIndex(), int(before), int(before));
        trailing_ = false;
        endRemoveRows();
    }
    if (messages.size() > before) {
        beginInsertRows(QModelIndex(), int(before), int(messages.size() - 1));
        // Each data change sits between its begin and end call, as Qt requires; views would
        // otherwise hold wrong row counts.
        messages_ = messages;
        endInsertRows();
    }
    if (trailing) {
        beginInsertRows(QModelIndex(), int(messages_.size()), int(messages_.size()));
        trailing_ = true;
        endInsertRows();
    }
}

int ChatHistoryListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(messages_.size()) + (trailing_ ? 1 : 0);
}

QVariant ChatHistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::UserRole) return {};
    // The one row past the messages is the trailing row; it answers with a fixed key where the
    // others give their message id.
    if (index.row() >= messages_.size()) return kTrailingKey;
    return messages_.at(index.row()).msgId();
}

ChatHistoryResults::ChatHistoryResults(RowBuilder builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)) {
    setObjectName(QStringLiteral("chatHistoryResults"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    bodies_ = new QStackedWidget(this);
    col->addWidget(bodies_);

    // Added in the order of Body: loading, error, empty, list.
    bodies_->addWidget(centredColumn(bodies_, {new Spinner(kAccent, 28, nullptr)}));

    errorText_ = textLabel(nullptr, QStringLiteral("chatHistoryError"), QStringLiteral("font-size:14px;color:#666666;"));
    retry_ = new QPushButton(QStringLiteral("重试"));
    retry_->setObjectName(QStringLiteral("chatHistoryRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:6px;background:#3D8FED;color:white;"
                                         "font-size:14px;padding:6px 20px;}"));
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (history_) history_->searchMessages(false);  // the same page again
    });
    bodies_->addWidget(centredColumn(bodies_, {new StateIcon(true, nullptr), errorText_, retry_}));

    emptyText_ = textLabel(nullptr, QStringLiteral("chatHistoryEmpty"), QStringLiteral("font-size:14px;color:#999999;"));
    bodies_->addWidget(centredColumn(bodies_, {new StateIcon(false, nullptr), emptyText_}));

    list_ = new PositionedList(bodies_);
    list_->setObjectName(QStringLiteral("chatHistoryList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new ChatHistoryListModel(this);  // not the list's child: it must outlive the list
    // Set before the model, so the factory is in place should the list ask for rows at once.
    list_->setRowFactory([this](int row) { return buildRow(row); });
    list_->setModel(model_);
    connect(list_, &PositionedList::scrolled, this, [this] { onScrolled(); });
    bodies_->addWidget(list_);
}

void ChatHistoryResults::setHistory(ChatHistory* history) {
    history_ = history;
    refresh();
}

// The order of the checks decides. The full spinner shows only while there are no messages; after
// that an error wins over hits already held, so a failed later page hides the list. Loading more
// with hits present and no error keeps the list visible.
void ChatHistoryResults::refresh() {
    const ChatHistoryState state = history_ ? history_->state() : ChatHistoryState{};
    if (state.isLoading && state.messages.isEmpty()) {
        bodies_->setCurrentIndex(kLoading);
    } else if (state.error) {
        errorText_->setText(*state.error);
        bodies_->setCurrentIndex(kError);
    } else if (state.messages.isEmpty()) {
        emptyText_->setText(ChatHistoryTexts::emptyText(state));
        bodies_->setCurrentIndex(kEmpty);
    } else {
        bodies_->setCurrentIndex(kList);
    }
    // The model is updated whichever body shows, so hits of an earlier search do not linger behind
    // the spinner or the empty text.
    model_->setRows(state.messages, state.hasMore && !state.messages.isEmpty());
    // The pointer is null while no trailing row is built; a row built later reads the loading
    // state itself in buildRow.
    if (trailingSpinner_) trailingSpinner_->setVisible(state.isLoading);
}

void ChatHistoryResults::rebuildRows() { list_->rebuildRows(); }

QString ChatHistoryResults::shownBody() const {
    static const QStringList names{QStringLiteral("loading"), QStringLiteral("error"), QStringLiteral("empty"),
                                   QStringLiteral("list")};
    return names.value(bodies_->currentIndex());
}

QWidget* ChatHistoryResults::buildRow(int row) {
    const QList<ChatMessage>& messages = model_->messages();
    if (row < messages.size()) return builder_(messages, row);
    // The trailing row: a spinner while the next page loads, else nothing.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("chatHistoryMore"));
    // The height is fixed, so showing or hiding the spinner does not move the list.
    holder->setFixedHeight(kTrailingHeight);
    auto* line = new QHBoxLayout(holder);
    auto* spinner = new Spinner(kAccent, 20, holder);
    spinner->setVisible(history_ && history_->state().isLoading);
    line->addWidget(spinner, 0, Qt::AlignCenter);
    // Remembered so that refresh can switch the spinner without building the row again.
    trailingSpinner_ = spinner;
    return holder;
}

// Compares the scroll position with the share kLoadMoreAt of the range: with a maximum of 1000,
// positions from 800 on ask for more. Every scroll signal past that mark calls loadMore, as no
// state is kept here. A list too short to scroll has a maximum of 0 and asks for nothing.
void ChatHistoryResults::onScrolled() {
    const QScrollBar* bar = list_->verticalScrollBar();
    if (!history_ || bar->maximum() <= 0) return;
    if (bar->value() >= kLoadMoreAt * bar->maximum()) history_->loadMore();
}

}  // namespace velora
