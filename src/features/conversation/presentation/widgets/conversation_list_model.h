#pragma once

#include "features/conversation/data/domain/conversation.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velora {

// The rows of the conversation list view: one per conversation, in the
// list's order, and a last "more pages" row while further pages may come.
// Each new list is diffed against the rows shown: moved rows move, changed
// rows change, new rows are inserted and gone rows removed; only a change
// that would take more than kMaxSteps such steps resets the model.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kMaxSteps = 64;

    explicit ConversationListModel(QObject* parent = nullptr);

    void setConversations(const QList<Conversation>& conversations, bool hasMore);

    const QList<Conversation>& conversations() const { return rows_; }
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
    // Brings ids_ (and the views) to the order of `next`; false when the
    // change took too many steps and the model was reset instead.
    bool reorder(const QList<Conversation>& next, QList<int>& oldRows);
    void setMoreRow(bool shown);

    QList<Conversation> rows_;
    QStringList ids_;  // the row order the views know, during a diff
    bool more_ = false;
    // While a diff runs: the new list, and (built only when a view asks for
    // a row meanwhile) every row's conversation by id, new before old.
    const QList<Conversation>* pending_ = nullptr;
    mutable QHash<QString, const Conversation*> pendingById_;
};

}  // namespace velora
