#pragma once

#include "domain/chat/chat_message.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velora {

class ChatHistory;
class PositionedList;
class Spinner;

// The hits of a history as list rows: one per message, then one trailing row
// while more pages may exist. Appended pages become inserted rows, so the
// rows already built stay.
class ChatHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static inline const QString kTrailingKey = QStringLiteral("\x01more");

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<ChatMessage>& messages, bool trailing);
    const QList<ChatMessage>& messages() const { return messages_; }
    bool hasTrailing() const { return trailing_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ChatMessage> messages_;
    bool trailing_ = false;
};

// The result area both history pages share, decided by the history's state:
// a spinner while the first page loads, the error with "重试", the empty text,
// or the list, whose rows are built only as they come into view. Scrolling
// to 80 % of the list asks for the next page.
class ChatHistoryResults : public QWidget {
    Q_OBJECT
public:
    // Builds the row of one hit; `messages` is the whole current list.
    using RowBuilder = std::function<QWidget*(const QList<ChatMessage>& messages, int index)>;

    static constexpr double kLoadMoreAt = 0.8;

    ChatHistoryResults(RowBuilder builder, QWidget* parent = nullptr);

    // Follows this holder from now on and shows its state.
    void setHistory(ChatHistory* history);
    // Shows the held state again; rebuildRows also builds every live row again
    // (what the rows read besides the state changed: the group's members).
    void refresh();
    void rebuildRows();

    // Which body shows: "loading", "error", "empty" or "list".
    QString shownBody() const;
    QLabel* emptyLabel() const { return emptyText_; }
    QLabel* errorLabel() const { return errorText_; }
    QPushButton* retryButton() const { return retry_; }
    PositionedList* list() const { return list_; }
    ChatHistoryListModel* model() const { return model_; }

private:
    QWidget* buildRow(int row);
    void onScrolled();

    RowBuilder builder_;
    QPointer<ChatHistory> history_;
    QStackedWidget* bodies_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    PositionedList* list_ = nullptr;
    ChatHistoryListModel* model_ = nullptr;
    QPointer<Spinner> trailingSpinner_;
};

}  // namespace velora
