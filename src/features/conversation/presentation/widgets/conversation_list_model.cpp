#include "features/conversation/presentation/widgets/conversation_list_model.h"

#include "features/conversation/presentation/widgets/desktop_conversation_item.h"

#include <algorithm>

namespace velora {

ConversationListModel::ConversationListModel(QObject* parent) : QAbstractListModel(parent) {}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ids_.size()) + (more_ ? 1 : 0);
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    const Conversation* c = conversationAt(index.row());
    if (!c) return {};
    if (role == DesktopConversationItem::kConversationRole) return QVariant::fromValue(*c);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return c->showName;
    return {};
}

const Conversation* ConversationListModel::conversationAt(int row) const {
    if (row < 0 || row >= ids_.size()) return nullptr;
    if (!pending_) return &rows_.at(row);
    // Mid-diff the rows are found by id.
    if (pendingById_.isEmpty()) {
        for (const Conversation& c : *pending_) pendingById_.insert(c.conversationID, &c);
        for (const Conversation& c : rows_)
            if (!pendingById_.contains(c.conversationID)) pendingById_.insert(c.conversationID, &c);
    }
    return pendingById_.value(ids_.at(row));
}

int ConversationListModel::rowOf(const QString& conversationID) const {
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).conversationID == conversationID) return int(i);
    return -1;
}

void ConversationListModel::refreshFace(const QString& faceUrl) {
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).faceUrl == faceUrl) {
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at);
        }
}

void ConversationListModel::setConversations(const QList<Conversation>& next, bool hasMore) {
    QList<int> oldRows(ids_.size());
    for (qsizetype i = 0; i < oldRows.size(); ++i) oldRows[i] = int(i);
    pending_ = &next;
    const bool reordered = reorder(next, oldRows);
    pending_ = nullptr;
    pendingById_.clear();
    if (!reordered) {
        beginResetModel();
        rows_ = next;
        ids_.clear();
        ids_.reserve(next.size());
        for (const Conversation& c : next) ids_.append(c.conversationID);
        more_ = hasMore;
        endResetModel();
        return;
    }
    const QList<Conversation> previous = std::exchange(rows_, next);
    // Rows that stayed but changed, one signal per run of neighbours.
    qsizetype runStart = -1;
    for (qsizetype i = 0; i <= next.size(); ++i) {
        const bool changed = i < next.size() && oldRows.at(i) >= 0 && !(previous.at(oldRows.at(i)) == next.at(i));
        if (changed && runStart < 0) runStart = i;
        if (!changed && runStart >= 0) {
            Q_EMIT dataChanged(index(int(runStart)), index(int(i - 1)));
            runStart = -1;
        }
    }
    setMoreRow(hasMore);
}

bool ConversationListModel::reorder(const QList<Conversation>& next, QList<int>& oldRows) {
    int steps = 0;
    qsizetype i = 0;
    while (i < next.size()) {
        const QString& want = next.at(i).conversationID;
        if (i < ids_.size() && ids_.at(i) == want) {
            ++i;
            continue;
        }
        if (i >= ids_.size()) {  // everything from here on is new
            beginInsertRows({}, int(i), int(next.size() - 1));
            for (qsizetype k = i; k < next.size(); ++k) {
                ids_.append(next.at(k).conversationID);
                oldRows.append(-1);
            }
            endInsertRows();
            break;
        }
        if (++steps > kMaxSteps) return false;
        const QString current = ids_.at(i);
        if (i + 1 < ids_.size() && ids_.at(i + 1) == want) {
            // The row here went further down, or away.
            qsizetype target = -1;
            for (qsizetype k = i + 1; k < next.size(); ++k)
                if (next.at(k).conversationID == current) {
                    target = k;
                    break;
                }
            if (target < 0) {
                beginRemoveRows({}, int(i), int(i));
                ids_.removeAt(i);
                oldRows.removeAt(i);
                endRemoveRows();
            } else {
                const qsizetype to = std::min(target, ids_.size() - 1);
                beginMoveRows({}, int(i), int(i), {}, int(to + 1));
                ids_.move(i, to);
                oldRows.move(i, to);
                endMoveRows();
            }
            continue;
        }
        // The wanted row comes up from further down, or is new.
        const qsizetype from = ids_.indexOf(want, i + 1);
        if (from < 0) {
            beginInsertRows({}, int(i), int(i));
            ids_.insert(i, want);
            oldRows.insert(i, -1);
            endInsertRows();
        } else {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            ids_.move(from, i);
            oldRows.move(from, i);
            endMoveRows();
        }
        ++i;
    }
    if (ids_.size() > next.size()) {
        if (++steps > kMaxSteps) return false;
        beginRemoveRows({}, int(next.size()), int(ids_.size() - 1));
        ids_.resize(next.size());
        oldRows.resize(next.size());
        endRemoveRows();
    }
    return true;
}

void ConversationListModel::setMoreRow(bool shown) {
    if (shown == more_) return;
    const int row = int(ids_.size());
    if (shown) {
        beginInsertRows({}, row, row);
        more_ = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        more_ = false;
        endRemoveRows();
    }
}

}  // namespace velora
