/*
 * Holds a friend list together with a search index built from it, and answers the filtered,
 * grouped and initials queries from one shared set of matching positions. contacts_ and index_ run
 * in parallel: entry i of one describes entry i of the other, so code that edits one list must
 * edit the other and drop the cached matches. The notifier stores a whole new state after a load,
 * swaps just the keyword on a search, and edits single entries once the service has confirmed a
 * remark change or a deletion.
 */
#include "features/contacts/presentation/providers/contacts_provider.h"

#include "im/im_managers/friendship_manager.h"
#include "domain/contacts/friend_remark_util.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velora {

// ---------------------------------------------------------------- state

ContactsState::ContactsState(QList<Contact> contacts, bool loading, QString keyword)
    : isLoading(loading), searchKeyword(std::move(keyword)), contacts_(std::move(contacts)) {
    index_.reserve(contacts_.size());
    for (const Contact& c : contacts_) index_.append(indexOf(c));
}

ContactsState ContactsState::copyWith(std::optional<QList<Contact>> contacts,
                                      std::optional<QString> keyword) const {
    // A change of keyword alone copies the index as it stands. The copied matches need no reset,
    // since matches() compares their keyword with the new one.
    if (!contacts) {
        ContactsState next = *this;
        if (keyword) next.searchKeyword = std::move(*keyword);
        return next;
    }
    return ContactsState(std::move(*contacts), isLoading, keyword ? std::move(*keyword) : searchKeyword);
}

namespace {
constexpr int kLetterSlots = 27;

// Gives a letter its array slot: "C" gives 2, "#" gives 26. An empty, longer or lower-case letter
// gives -1, and the callers then compare it as text.
int slotOf(const QString& letter) {
    if (letter.size() != 1) return -1;
    const char16_t c = letter.at(0).unicode();
    if (c >= u'A' && c <= u'Z') return c - u'A';
    return c == u'#' ? 26 : -1;
}
}  // namespace

ContactsState::Indexed ContactsState::indexOf(const Contact& c) {
    const QStringList texts{c.displayName(), c.userID, c.remark, c.fullRemark(), c.nickName, c.veloraId()};
    QString letter = c.pinyin();
    // Worked out before the letter is moved into the result.
    const int slot = slotOf(letter);
    return Indexed{std::move(letter), slot, texts.join(QChar(kSeparator)).toLower()};
}

// Returns the cache itself, so a later call with another keyword overwrites what the reference
// shows. An unset matchedKeyword_ equals no keyword, not even the empty one, and so forces a fresh
// search.
const QList<qsizetype>& ContactsState::matches() const {
    if (matchedKeyword_ == searchKeyword) return matches_;
    matches_.clear();
    if (searchKeyword.isEmpty()) {
        matches_.reserve(contacts_.size());
        for (qsizetype i = 0; i < contacts_.size(); ++i) matches_.append(i);
    } else {
        const QString keyword = searchKeyword.toLower();
        const QChar separator(kSeparator);
        // A keyword that holds the separator could match across the border of two joined texts, so
        // it is tested against each text alone.
        const bool spansTexts = keyword.contains(separator);
        for (qsizetype i = 0; i < index_.size(); ++i) {
            const QString& haystack = index_.at(i).haystack;
            const bool hit = spansTexts ? std::ranges::any_of(haystack.split(separator),
                                                              [&](const QString& t) { return t.contains(keyword); })
                                        : haystack.contains(keyword);
            if (hit) matches_.append(i);
        }
    }
    matchedKeyword_ = searchKeyword;
    return matches_;
}

QList<Contact> ContactsState::filteredContacts() const {
    if (searchKeyword.isEmpty()) return contacts_;
    QList<Contact> out;
    out.reserve(matches().size());
    for (qsizetype i : matches()) out.append(contacts_.at(i));
    return out;
}

QList<ContactGroup> ContactsState::groupedContacts() const {
    QList<ContactGroup> groups;
    std::array<qsizetype, kLetterSlots> groupOfSlot;
    groupOfSlot.fill(-1);
    for (qsizetype i : matches()) {
        const Indexed& entry = index_.at(i);
        qsizetype g = entry.slot >= 0 ? groupOfSlot[entry.slot] : -1;
        // Letters without a slot are looked up by text, so equal ones still share a group. Friends
        // filed under B, A, B give group B with two friends, then group A with one.
        if (g < 0 && entry.slot < 0) {
            const auto it = std::ranges::find(groups, entry.letter, &ContactGroup::letter);
            if (it != groups.end()) g = it - groups.begin();
        }
        if (g < 0) {
            g = groups.size();
            groups.append(ContactGroup{entry.letter, {}});
            if (entry.slot >= 0) groupOfSlot[entry.slot] = g;
        }
        groups[g].contacts.append(contacts_.at(i));
    }
    return groups;
}

QStringList ContactsState::sortedInitials() const {
    std::array<bool, kLetterSlots> seen{};
    QStringList letters;
    for (qsizetype i : matches()) {
        const Indexed& entry = index_.at(i);
        if (entry.slot >= 0) {
            // exchange returns the old flag, so a slot's letter is added at its first friend and
            // skipped afterwards.
            if (std::exchange(seen[entry.slot], true)) continue;
        } else if (letters.contains(entry.letter)) {
            continue;
        }
        letters.append(entry.letter);
    }
    std::sort(letters.begin(), letters.end(),
              [](const QString& a, const QString& b) { return compareInitials(a, b) < 0; });
    return letters;
}

int ContactsState::compareInitials(const QString& a, const QString& b) {
    const QString hash = QStringLiteral("#");
    // Two "#" must compare equal: std::sort needs an order in which nothing comes before itself.
    if (a == hash) return b == hash ? 0 : 1;
    if (b == hash) return -1;
    return a.compare(b);
}

// ---------------------------------------------------------------- notifier

QCoro::Task<> ContactsNotifier::loadContacts(bool force) {
    // Leaves before a ticket is drawn, so this early exit does not supersede a load that is still
    // running.
    if (!force && !state().contacts().isEmpty()) co_return;
    const CallGuard guard(this, loads_.next());
    // The old friends stay listed while the new ones are fetched.
    setState(ContactsState(state().contacts(), true, QString()));
    QList<Contact> contacts = co_await FriendshipManager::getFriendList();
    if (!guard) co_return;  // gone, or a newer load decides the list
    setState(ContactsState(std::move(contacts), false, QString()));
}

void ContactsNotifier::search(const QString& keyword) { setState(state().copyWith(std::nullopt, keyword)); }

QCoro::Task<bool> ContactsNotifier::updateRemark(QString userID, QString remark) {
    // Takes no ticket from loads_, so a remark change does not supersede a running load.
    const CallGuard guard(this);
    const bool ok = co_await FriendshipManager::setFriendRemark(remark, userID);
    if (!ok || !guard) co_return ok;
    const QString fullRemark = FriendRemarkUtil::normalizeFullRemark(remark);
    const QString shortRemark = FriendRemarkUtil::toShortRemark(remark);
    // Copied after the wait, so the patch goes into the list as it is now, even if a load has
    // replaced it meanwhile.
    ContactsState next = state();
    bool patched = false;
    for (qsizetype i = 0; i < next.contacts_.size(); ++i) {
        const Contact c = next.contacts_.at(i);
        if (c.userID != userID) continue;
        Contact::CustomInfo info = c.friendCustomInfo;
        info.insert(FriendRemarkUtil::kCustomRemarkKey, fullRemark);
        next.contacts_[i] = c.copyWith(info, shortRemark);
        // The remark is one of the searched texts, so this entry is indexed again, after the
        // patched contact is in place.
        next.index_[i] = ContactsState::indexOf(next.contacts_.at(i));
        patched = true;
    }
    // The copy brought its cached matches along under the same keyword; without the reset
    // matches() would keep answering from the old remark.
    next.matchedKeyword_.reset();
    if (patched) setState(std::move(next));
    co_return true;
}

QCoro::Task<bool> ContactsNotifier::deleteContact(QString userID) {
    const CallGuard guard(this);
    const bool ok = co_await FriendshipManager::deleteFriend(userID);
    if (!ok || !guard) co_return ok;
    ContactsState next = state();
    bool removed = false;
    // Runs backwards so that a removal shifts only entries already visited.
    for (qsizetype i = next.contacts_.size() - 1; i >= 0; --i) {
        if (next.contacts_.at(i).userID != userID) continue;
        next.contacts_.removeAt(i);
        next.index_.removeAt(i);
        removed = true;
    }
    // Cached positions no longer fit: with three friends and no keyword they are 0, 1, 2, and
    // after one removal position 2 lies past the end.
    next.matchedKeyword_.reset();
    if (removed) setState(std::move(next));
    co_return true;
}

}  // namespace velora
