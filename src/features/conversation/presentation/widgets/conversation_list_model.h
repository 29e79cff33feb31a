#pragma once

#include "domain/conversation/conversation.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

namespace velora {

// The rows of the conversation list view: one per conversation, in the
// list's order, and a last "more pages" row while further pages may come.
// Each new list is diffed against the rows shown: moved rows move, changed
// rows change, new rows are inserted and gone rows removed; only a change
// that would take more than kMaxSteps such steps resets the model.
//
// The model keeps its own copy of each row rather than sharing the
// notifier's list: a shared list would make every in-place edit of the
// notifier copy thousands of rows.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kMaxSteps = 64;

    explicit ConversationListModel(QObject* parent = nullptr);
    ~ConversationListModel() override;

    // One row of the list took new content and went from `from` to `to`
    // (`from`: the row count when it is new), every other row unchanged.
    struct RowEdit {
        qsizetype from = -1;
        qsizetype to = -1;
    };

    void setConversations(const QList<Conversation>& conversations, bool hasMore);
    // The same for a list known to differ from the one shown only by `edit`:
    // the rows from `from` to `to` take their new content in place, without
    // comparing the others and, as every row is as tall as the next,
    // without moving rows (which would lay every row out again). A list that
    // does not fit the edit is diffed as a whole.
    void setConversations(const QList<Conversation>& conversations, bool hasMore, RowEdit edit);

    // The number of conversation rows (without the "more pages" row).
    int conversationCount() const { return int(rows_.size()); }
    bool showsMoreRow() const { return more_; }
    // The row of the conversation, or -1.
    int rowOf(const QString& conversationID) const;
    // The conversation of a row; nullptr for the "more pages" row.
    const Conversation* conversationAt(int row) const;
    // Repaints the rows that show this picture.
    void refreshFace(const QString& faceUrl);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Brings the rows (and the views) to the order of `next`, each row still
    // holding its old content; false when the change took too many steps.
    bool reorder(const QList<Conversation>& next);
    void setMoreRow(bool shown);
    bool applyEdit(const QList<Conversation>& next, RowEdit edit);

    // A deque: a row going to the top from the lower half moves only the rows below it.
    std::deque<std::unique_ptr<Conversation>> rows_;
    bool more_ = false;
};

}  // namespace velora
