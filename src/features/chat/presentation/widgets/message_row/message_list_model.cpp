/*
 * Turns each new message list into row signals: the longest common head and tail stay, and the one
 * stretch between them is removed and inserted anew. Kept rows are then compared with a copy of
 * the old list to find those whose record or older neighbour changed. A cache of height estimates
 * runs parallel to the messages, so every insert and removal must touch both between its begin and
 * end calls. The loading row is only a flag that adds one to the row count after the last message,
 * and it has no entry in either list.
 */
#include "features/chat/presentation/widgets/message_row/message_list_model.h"

#include <algorithm>

namespace velora {

MessageListModel::MessageListModel(Order order, QObject* parent) : QAbstractListModel(parent), order_(order) {}

namespace {

// One message in both lists: the same record, or records of one id.
bool sameMessage(const ChatMessage& a, const ChatMessage& b) { return a == b || a.msgId() == b.msgId(); }

}  // namespace

// The list is a parameter so that setMessages can ask the same question of its copy of the old
// rows. The pointer leads into that list and holds only until the list changes.
const ChatMessage* MessageListModel::olderIn(const QList<ChatMessage>& rows, int row) const {
    const int older = order_ == Order::newestFirst ? row + 1 : row - 1;
    return older >= 0 && older < rows.size() ? &rows[older] : nullptr;
}

void MessageListModel::setMessages(const QList<ChatMessage>& ascending) {
    const int oldN = int(rows_.size());
    const int newN = int(ascending.size());
    const bool newestFirst = order_ == Order::newestFirst;
    // Row `r` of the new list, read in place.
    const auto nextAt = [&](int r) -> const ChatMessage& { return ascending[newestFirst ? newN - 1 - r : r]; };
    // A list that starts or ends empty has nothing to match, so it is a reset; empty to empty
    // sends no signal. The loading flag is left as it is.
    if (oldN == 0 || newN == 0) {
        if (oldN == 0 && newN == 0) return;
        beginResetModel();
        rows_ = ascending;
        if (newestFirst) std::reverse(rows_.begin(), rows_.end());
        estimates_.assign(size_t(rows_.size()), kUnknown);
        endResetModel();
        return;
    }
    int runStart = -1;
    // Closes the open run of changed rows, with `end` just past its last row, so that neighbouring
    // changes go out as one signal. Without an open run it does nothing.
    auto flush = [&](int end) {
        if (runStart >= 0) Q_EMIT dataChanged(index(runStart), index(end - 1));
        runStart = -1;
    };
    // One edited stretch between a common head and a common tail. The
    // records are compared first, so that rows left as they were cost no
    // look at their messages.
    const QList<ChatMessage>& now = std::as_const(rows_);
    int head = 0;
    while (head < oldN && head < newN && sameMessage(now[head], nextAt(head))) ++head;
    if (head == oldN && oldN == newN) {
        // The same messages in the same places (a receipt, a status): the
        // rows whose record changed are told, each older neighbour is as it was.
        for (int r = 0; r < newN; ++r) {
            const ChatMessage& next = nextAt(r);
            if (now[r] == next) {
                flush(r);
                continue;
            }
            rows_[r] = next;
            forgetEstimateNear(r);
            if (runStart < 0) runStart = r;
        }
        flush(newN);
        return;
    }
    // The limits stop the tail from claiming rows the head already took. Old rows c, b, a against
    // c, x, a give head 1 and tail 1: row 1 is removed, then inserted again.
    int tail = 0;
    while (tail < oldN - head && tail < newN - head && sameMessage(now[oldN - 1 - tail], nextAt(newN - 1 - tail)))
        ++tail;
    // The last pass still needs the old records and neighbours once rows_ has been edited.
    const QList<ChatMessage> old = rows_;
    if (oldN - tail > head) {
        beginRemoveRows({}, head, oldN - tail - 1);
        rows_.remove(head, oldN - tail - head);
        estimates_.erase(estimates_.begin() + head, estimates_.begin() + (oldN - tail));
        forgetEstimateNear(head);
        endRemoveRows();
    }
    if (newN - tail > head) {
        beginInsertRows({}, head, newN - tail - 1);
        rows_.insert(head, newN - tail - head, ChatMessage());
        for (int r = head; r < newN - tail; ++r) rows_[r] = nextAt(r);
        estimates_.insert(estimates_.begin() + head, size_t(newN - tail - head), kUnknown);
        // The rows on both edges of the stretch may have a new older neighbour. Newest first that
        // is the row before it, oldest first the row after it.
        forgetEstimateNear(head);
        forgetEstimateNear(newN - tail);
        endInsertRows();
    }
    // Kept rows whose record or older neighbour changed.
    const auto olderNext = [&](int r) -> const ChatMessage* {
        const int older = newestFirst ? r + 1 : r - 1;
        return older >= 0 && older < newN ? &nextAt(older) : nullptr;
    };
    auto changedAt = [&](int r, int oldRow) {
        if (!(old[oldRow] == nextAt(r))) return true;
        const ChatMessage* was = olderIn(old, oldRow);
        const ChatMessage* is = olderNext(r);
        if (!was || !is) return was != is;
        return !sameMessage(*was, *is);
    };
    for (int r = 0; r < newN; ++r) {
        const bool kept = r < head || r >= newN - tail;
        // Maps a tail row back to its old place: with 3 old and 5 new rows, new row 4 was old row
        // 2. For rows inside the inserted stretch the value means nothing, and `kept` shields it.
        const int oldRow = r < head ? r : r - newN + oldN;
        if (kept && !(std::as_const(rows_)[r] == nextAt(r))) {
            rows_[r] = nextAt(r);
            forgetEstimateNear(r);
        }
        if (kept && changedAt(r, oldRow)) {
            if (runStart < 0) runStart = r;
        } else {
            flush(r);
        }
    }
    flush(newN);
}

// The caller vouches for the order and for new ids, as nothing is compared here. Newest first, d
// and e (e the newest) become rows 0 = e and 1 = d; oldest first they go after the last message,
// ahead of the loading row.
void MessageListModel::addNewest(const QList<ChatMessage>& ascending) {
    if (ascending.isEmpty()) return;
    const int n = int(ascending.size());
    const int first = order_ == Order::newestFirst ? 0 : messageCount();
    beginInsertRows({}, first, first + n - 1);
    if (order_ == Order::newestFirst) {
        rows_.insert(0, n, ChatMessage());
        for (int i = 0; i < n; ++i) rows_[n - 1 - i] = ascending[i];
    } else {
        rows_.append(ascending);
    }
    estimates_.insert(estimates_.begin() + first, size_t(n), kUnknown);
    // The row that was newest keeps its older neighbour; the new ones are unknown.
    endInsertRows();
}

void MessageListModel::setLoadingRow(bool shown) {
    if (loadingRow_ == shown) return;
    const int row = messageCount();
    if (shown) {
        beginInsertRows({}, row, row);
        loadingRow_ = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        loadingRow_ = false;
        endRemoveRows();
    }
}

void MessageListModel::setLook(const MessageRowLook& look) {
    if (look_ == look) return;
    look_ = look;
    // Estimates are stored already scaled, so a new text scale makes all of them stale.
    estimates_.assign(size_t(rows_.size()), kUnknown);
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

const ChatMessage* MessageListModel::olderNeighbour(int row) const { return olderIn(rows_, row); }

int MessageListModel::rowOf(const QString& msgId) const {
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].msgId() == msgId) return r;
    return -1;
}

QString MessageListModel::keyOf(int row) const {
    if (isLoadingRow(row)) return kLoadingKey;
    return QStringLiteral("message_") + rows_[row].msgId();
}

int MessageListModel::estimatedHeight(int row) const {
    // The loading row counts as 0 in the sum of heights.
    if (isLoadingRow(row)) return 0;
    if (row < 0 || row >= messageCount()) return 0;
    if (estimates_.size() != size_t(rows_.size())) estimates_.assign(size_t(rows_.size()), kUnknown);
    int& known = estimates_[size_t(row)];
    if (known == kUnknown) known = computeEstimate(row);
    return known;
}

void MessageListModel::forgetEstimateNear(int row) {
    // A row's estimate reads its older neighbour (the time header): the row
    // and the one it is the older neighbour of.
    const int newer = order_ == Order::newestFirst ? row - 1 : row + 1;
    for (int r : {row, newer})
        if (r >= 0 && r < int(estimates_.size())) estimates_[size_t(r)] = kUnknown;
}

// The first matching kind wins, so a revoked message with rich text still counts as 36. A type 1
// text of 100 characters gives 56 + 20 * 2 = 96, plus 30 when a time header is expected (no older
// neighbour, or more than 299 between the timestamps): 126, or 151 at a scale of 1.2.
int MessageListModel::computeEstimate(int row) const {
    const ChatMessage& m = rows_[row];
    int h = 70;
    if (m.isRevoked() || m.groupTipsData() || m.type() == 9) {
        h = 36;
    } else if (m.richTextPieces()) {
        h = 160;
    } else {
        switch (m.type()) {
        case 1: h = 56 + 20 * int(m.text().value_or(QString()).size() / 40); break;
        case 3:
        case 5: h = 200; break;
        case 6: h = 100; break;
        case 10: h = 130; break;
        default: break;
        }
    }
    const ChatMessage* older = olderNeighbour(row);
    if (!older || std::abs(m.timestamp() - older->timestamp()) > 299) h += 30;
    return int(h * look_.textScale);
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : messageCount() + (loadingRow_ ? 1 : 0);
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::UserRole) return keyOf(index.row());
    if (role == Qt::DisplayRole) return isLoadingRow(index.row()) ? QString() : rows_[index.row()].msgId();
    return {};
}

}  // namespace velora
