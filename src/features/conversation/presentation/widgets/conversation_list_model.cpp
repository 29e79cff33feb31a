/*
 * Keeps a view's rows in step with successive conversation lists. A full update first brings the
 * ids into order with insert, move and remove signals, then copies changed content and signals it
 * in runs; past the step limit it rebuilds the rows under a reset. An update with a row edit
 * touches only the span the edit names, and falls back to the full diff when the edit does not
 * fit. The extra last row is settled after the conversation rows, because its index is their
 * count.
 */
#include "features/conversation/presentation/widgets/conversation_list_model.h"

#include "features/conversation/presentation/widgets/desktop_conversation_item.h"

#include <algorithm>

namespace velora {

namespace {

// The list copies unchanged rows, so their texts still share storage: that
// is checked first, the characters only where it fails.
bool sameText(const QString& a, const QString& b) {
    // The length is compared along with the pointer, since the pointer alone does not say where a
    // text ends.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Conversation::operator== with the shared-storage shortcut; thousands of
// rows are compared on every change of the list.
bool sameRow(const Conversation& a, const Conversation& b) {
    static_assert(sizeof(Conversation) == 280 && sizeof(ConversationLastMessage) == sizeof(QString),
                  "a field was added to Conversation: compare it here too");
    return sameText(a.conversationID, b.conversationID) && a.unreadCount == b.unreadCount && a.isPinned == b.isPinned &&
           a.isMuted == b.isMuted && a.recvOpt == b.recvOpt && a.groupAtType == b.groupAtType &&
           a.localAtType == b.localAtType && a.readTimestamp == b.readTimestamp && a.readSequence == b.readSequence &&
           sameText(a.showName, b.showName) && sameText(a.faceUrl, b.faceUrl) && sameText(a.draftText, b.draftText) &&
           sameText(a.type, b.type) && sameText(a.userID, b.userID) && sameText(a.groupID, b.groupID) &&
           a.lastMessage.has_value() == b.lastMessage.has_value() &&
           (!a.lastMessage || sameText(a.lastMessage->title, b.lastMessage->title)) &&
           a.lastMessageTime == b.lastMessageTime && a.draftTime == b.draftTime;
}

}  // namespace

ConversationListModel::ConversationListModel(QObject* parent) : QAbstractListModel(parent) {}

ConversationListModel::~ConversationListModel() = default;

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and the rows of a flat list have no children. With 20
    // conversations and more to come this gives 21.
    return parent.isValid() ? 0 : int(rows_.size()) + (more_ ? 1 : 0);
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    // The extra last row has no conversation and so answers with an invalid QVariant, by which the
    // delegate tells it apart.
    const Conversation* c = conversationAt(index.row());
    if (!c) return {};
    if (role == DesktopConversationItem::kConversationRole) return QVariant::fromValue(*c);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return c->showName;
    return {};
}

const Conversation* ConversationListModel::conversationAt(int row) const {
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].get() : nullptr;
}

int ConversationListModel::rowOf(const QString& conversationID) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->conversationID == conversationID) return int(i);
    return -1;
}

void ConversationListModel::refreshFace(const QString& faceUrl) {
    // Several rows may show the same picture, so the search goes on after a match.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->faceUrl == faceUrl) {
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at);
        }
}

void ConversationListModel::setConversations(const QList<Conversation>& next, bool hasMore) {
    // A false may come after some rows have already moved or gone. The reset starts from an empty
    // store, so that half-done order does no harm.
    if (!reorder(next)) {
        beginResetModel();
        rows_.clear();
        for (const Conversation& c : next) rows_.push_back(std::make_unique<Conversation>(c));
        more_ = hasMore;
        endResetModel();
        return;
    }
    // Rows that changed take their new content, one signal per run of neighbours.
    qsizetype runStart = -1;
    // Goes one past the end so that a run reaching the last row is closed too. With rows 2, 3 and
    // 5 of 6 changed, it signals 2 to 3 at i = 4, and 5 to 5 at i = 6.
    for (qsizetype i = 0; i <= next.size(); ++i) {
        bool changed = false;
        if (i < next.size()) {
            Conversation& shown = *rows_[size_t(i)];
            changed = !sameRow(shown, next.at(i));
            if (changed) shown = next.at(i);
        }
        if (changed && runStart < 0) runStart = i;
        if (!changed && runStart >= 0) {
            Q_EMIT dataChanged(index(int(runStart)), index(int(i - 1)));
            runStart = -1;
        }
    }
    setMoreRow(hasMore);
}

void ConversationListModel::setConversations(const QList<Conversation>& next, bool hasMore, RowEdit edit) {
    if (!applyEdit(next, edit)) {
        setConversations(next, hasMore);
        return;
    }
    setMoreRow(hasMore);
}

bool ConversationListModel::applyEdit(const QList<Conversation>& next, RowEdit edit) {
    const qsizetype count = qsizetype(rows_.size());
    const bool added = edit.from == count;
    // A new row needs a list one longer, a changed one a list of the same length: over 5 rows, {5,
    // 0} fits 6 entries and {3, 0} fits 5. The default -1 values are refused.
    if (edit.from < 0 || edit.from > count || edit.to < 0 || next.size() != count + (added ? 1 : 0) ||
        edit.to >= next.size())
        return false;
    // The row taken from the old place must be the one the new list holds at the target; nothing
    // has been touched yet, so the caller can still diff the whole list.
    if (!added && !sameText(rows_[size_t(edit.from)]->conversationID, next.at(edit.to).conversationID)) return false;
    if (added) {
        beginInsertRows({}, int(edit.to), int(edit.to));
        rows_.insert(rows_.begin() + edit.to, std::make_unique<Conversation>(next.at(edit.to)));
        endInsertRows();
        return true;
    }
    const qsizetype low = std::min(edit.from, edit.to);
    const qsizetype high = std::max(edit.from, edit.to);
    if (edit.from != edit.to) {
        // Once the row is erased, `to` is its final index whichever way it goes: A, B, C, D with 3
        // to 0 becomes D, A, B, C.
        std::unique_ptr<Conversation> moving = std::move(rows_[size_t(edit.from)]);
        rows_.erase(rows_.begin() + edit.from);
        rows_.insert(rows_.begin() + edit.to, std::move(moving));
    }
    Conversation& shown = *rows_[size_t(edit.to)];
    const bool changed = !sameRow(shown, next.at(edit.to));
    if (changed) shown = next.at(edit.to);
    // No move is signalled, so to the views each row of the span has new content: 3 to 0 reports
    // rows 0 to 3.
    if (low < high || changed) Q_EMIT dataChanged(index(int(low)), index(int(high)));
    return true;
}

bool ConversationListModel::reorder(const QList<Conversation>& next) {
    const auto idAt = [this](qsizetype i) -> const QString& { return rows_[size_t(i)]->conversationID; };
    const auto count = [this]() { return qsizetype(rows_.size()); };
    int steps = 0;
    qsizetype i = 0;
    // At the top of each pass the rows before i already have the ids of `next` in order. A pass
    // either settles row i or takes the row there out of the way.
    while (i < next.size()) {
        const QString& want = next.at(i).conversationID;
        if (i < count() && sameText(idAt(i), want)) {
            ++i;
            continue;
        }
        if (i >= count()) {  // everything from here on is new
            beginInsertRows({}, int(i), int(next.size() - 1));
            for (qsizetype k = i; k < next.size(); ++k) rows_.push_back(std::make_unique<Conversation>(next.at(k)));
            endInsertRows();
            break;
        }
        // Each single-row insert, move or removal costs a step. Appending a whole tail costs none,
        // and cutting one costs a single step, as each is one signal.
        if (++steps > kMaxSteps) return false;
        if (i + 1 < count() && sameText(idAt(i + 1), want)) {
            // The row here went further down, or away.
            const QString current = idAt(i);
            qsizetype target = -1;
            for (qsizetype k = i + 1; k < next.size(); ++k)
                if (sameText(next.at(k).conversationID, current)) {
                    target = k;
                    break;
                }
            if (target < 0) {
                beginRemoveRows({}, int(i), int(i));
                rows_.erase(rows_.begin() + i);
                endRemoveRows();
            } else {
                // The target is a place in the finished list, which may lie beyond the rows
                // present now, so it is held to the last of them; later passes put right what is
                // still off.
                const qsizetype to = std::min(target, count() - 1);
                // Qt wants the row before which the moved one lands, counted while it is still in
                // its old place: from 1 down to 3 the destination is 4.
                beginMoveRows({}, int(i), int(i), {}, int(to + 1));
                std::rotate(rows_.begin() + i, rows_.begin() + i + 1, rows_.begin() + to + 1);
                endMoveRows();
            }
            // i stays as it is: the wanted row has just come up to it and is matched in the next
            // pass.
            continue;
        }
        // The wanted row comes up from further down, or is new.
        qsizetype from = -1;
        for (qsizetype k = i + 1; k < count(); ++k)
            if (sameText(idAt(k), want)) {
                from = k;
                break;
            }
        if (from < 0) {
            beginInsertRows({}, int(i), int(i));
            rows_.insert(rows_.begin() + i, std::make_unique<Conversation>(next.at(i)));
            endInsertRows();
        } else {
            // Going up, the destination is i itself, as the rows above the moved one keep their
            // numbers.
            beginMoveRows({}, int(from), int(from), {}, int(i));
            std::rotate(rows_.begin() + i, rows_.begin() + from, rows_.begin() + from + 1);
            endMoveRows();
        }
        ++i;
    }
    if (count() > next.size()) {
        if (++steps > kMaxSteps) return false;
        beginRemoveRows({}, int(next.size()), int(count() - 1));
        rows_.resize(size_t(next.size()));
        endRemoveRows();
    }
    return true;
}

void ConversationListModel::setMoreRow(bool shown) {
    if (shown == more_) return;
    // rowCount reads more_, so the flag changes only between the begin and end calls, as Qt
    // requires of a model.
    const int row = int(rows_.size());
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
