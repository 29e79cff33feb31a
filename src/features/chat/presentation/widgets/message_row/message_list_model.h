#pragma once

// The rows of a message list: one per message, fed from a chat state's list
// (oldest first) and diffed by message id, so that one new message inserts
// one row and an older page inserts only its rows. A row also counts as
// changed when its message record or its older neighbour changed (the time
// header follows the neighbour), and every row changes when the look the
// rows read (text scale, dark background) changes: the list then measures
// them again.

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <vector>

namespace velora {

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // newestFirst: row 0 holds the newest message (a reversed chat list);
    // oldestFirst: row 0 holds the oldest (a record read top down).
    enum class Order { newestFirst, oldestFirst };
    static inline const QString kLoadingKey = QStringLiteral("loading");

    explicit MessageListModel(Order order, QObject* parent = nullptr);

    // The messages in ascending time order, as the chat state keeps them.
    void setMessages(const QList<ChatMessage>& ascending);
    // Messages newer than every one held, in ascending order, added as their
    // rows without a pass over the others.
    void addNewest(const QList<ChatMessage>& ascending);
    // One row after the messages for the older-page spinner.
    void setLoadingRow(bool shown);
    void setLook(const MessageRowLook& look);
    const MessageRowLook& look() const { return look_; }

    int messageCount() const { return int(rows_.size()); }
    bool isLoadingRow(int row) const { return loadingRow_ && row == messageCount(); }
    const ChatMessage& messageAt(int row) const { return rows_[row]; }
    // The message shown just before this one in time, or null.
    const ChatMessage* olderNeighbour(int row) const;
    // The row of a message, or -1.
    int rowOf(const QString& msgId) const;
    // The list's key of a row: "message_" + id, or kLoadingKey.
    QString keyOf(int row) const;
    // A height to assume for a row not built yet, by its kind.
    int estimatedHeight(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // The older neighbour of `row` in `rows`, in this model's order; none at the oldest.
    const ChatMessage* olderIn(const QList<ChatMessage>& rows, int row) const;
    int computeEstimate(int row) const;
    void forgetEstimateNear(int row);

    Order order_;
    QList<ChatMessage> rows_;  // in row order
    bool loadingRow_ = false;
    MessageRowLook look_;
    // The estimate of each message row once worked out (kUnknown until
    // then, and again after its message or its older neighbour changed):
    // the list asks for every row's each time it sums up its offsets.
    static constexpr int kUnknown = -1;
    mutable std::vector<int> estimates_;
};

}  // namespace velora
