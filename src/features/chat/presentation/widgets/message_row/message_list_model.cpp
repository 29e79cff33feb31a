#include "features/chat/presentation/widgets/message_row/message_list_model.h"

#include <algorithm>

namespace velora {

MessageListModel::MessageListModel(Order order, QObject* parent) : QAbstractListModel(parent), order_(order) {}

QString MessageListModel::olderIdOf(const QList<ChatMessage>& rows, int row) const {
    const int older = order_ == Order::newestFirst ? row + 1 : row - 1;
    return older >= 0 && older < rows.size() ? rows[older].msgId() : QString();
}

void MessageListModel::setMessages(const QList<ChatMessage>& ascending) {
    QList<ChatMessage> next = ascending;
    if (order_ == Order::newestFirst) std::reverse(next.begin(), next.end());
    const QList<ChatMessage> old = rows_;
    const int oldN = int(old.size());
    const int newN = int(next.size());
    if (oldN == 0 || newN == 0) {
        if (oldN == 0 && newN == 0) return;
        beginResetModel();
        rows_ = next;
        estimates_.assign(size_t(rows_.size()), kUnknown);
        endResetModel();
        return;
    }
    // One edited stretch between a common head and a common tail.
    int head = 0;
    while (head < oldN && head < newN && old[head].msgId() == next[head].msgId()) ++head;
    int tail = 0;
    while (tail < oldN - head && tail < newN - head && old[oldN - 1 - tail].msgId() == next[newN - 1 - tail].msgId())
        ++tail;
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
        for (int r = head; r < newN - tail; ++r) rows_[r] = next[r];
        estimates_.insert(estimates_.begin() + head, size_t(newN - tail - head), kUnknown);
        forgetEstimateNear(head);
        forgetEstimateNear(newN - tail);
        endInsertRows();
    }
    // Kept rows whose record or older neighbour changed.
    auto changedAt = [&](int r, int oldRow) {
        return !(old[oldRow] == next[r]) || olderIdOf(old, oldRow) != olderIdOf(next, r);
    };
    int runStart = -1;
    auto flush = [&](int end) {
        if (runStart >= 0) Q_EMIT dataChanged(index(runStart), index(end - 1));
        runStart = -1;
    };
    for (int r = 0; r < newN; ++r) {
        const bool kept = r < head || r >= newN - tail;
        const int oldRow = r < head ? r : r - newN + oldN;
        if (kept && !(rows_[r] == next[r])) {
            rows_[r] = next[r];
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
    estimates_.assign(size_t(rows_.size()), kUnknown);
    if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

const ChatMessage* MessageListModel::olderNeighbour(int row) const {
    const int older = order_ == Order::newestFirst ? row + 1 : row - 1;
    return older >= 0 && older < rows_.size() ? &rows_[older] : nullptr;
}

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
