#pragma once

#include "domain/contacts/contact.h"
#include "platform/async/liveness.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// The friends filed under one index letter, in list order.
struct ContactGroup {
    QString letter;
    QList<Contact> contacts;

    bool operator==(const ContactGroup&) const = default;
};

// The signed-in user's friends, in the order the IM core delivered them, and
// the friend-picker search keyword (as typed, never trimmed; "" is no
// filter). Each friend's index letter and search texts are worked out once
// when a list is stored, so the getters only read them.
class ContactsState {
public:
    ContactsState() = default;
    ContactsState(QList<Contact> contacts, bool isLoading, QString searchKeyword);

    const QList<Contact>& contacts() const { return contacts_; }
    // True while a load runs.
    bool isLoading = false;
    QString searchKeyword;

    // Replaces the values given; isLoading is carried over.
    ContactsState copyWith(std::optional<QList<Contact>> contacts = std::nullopt,
                           std::optional<QString> searchKeyword = std::nullopt) const;

    // The friends that match the keyword, in list order: the lower-cased
    // keyword is a substring of the lower-cased display name, user id, SDK
    // remark, full remark, nickname or public account number. With an empty
    // keyword, contacts() itself.
    QList<Contact> filteredContacts() const;
    // The matching friends by index letter, letters in order of first
    // appearance, friends in list order.
    QList<ContactGroup> groupedContacts() const;
    // The letters of groupedContacts() in index order: "A" to "Z", "#" last.
    QStringList sortedInitials() const;

    // The index order of two letters: <0, 0 or >0; "#" after everything.
    static int compareInitials(const QString& a, const QString& b);

    bool operator==(const ContactsState& other) const {
        return isLoading == other.isLoading && searchKeyword == other.searchKeyword && contacts_ == other.contacts_;
    }

private:
    friend class ContactsNotifier;  // patches single friends without re-indexing the rest
    struct Indexed {
        QString letter;
        int slot = -1;  // "A" to "Z": 0 to 25, "#": 26, anything else -1
        // The six tested texts, lower-cased, in matching order, joined by
        // kSeparator: one search per friend for any keyword without it.
        QString haystack;
    };
    static constexpr char16_t kSeparator = u'\xFFFF';  // a noncharacter: never typed
    static Indexed indexOf(const Contact& contact);
    // The positions in contacts_ of the matching friends (all of them for
    // an empty keyword). The three getters of one keyword search once: the
    // answer is kept with the keyword it was found for.
    const QList<qsizetype>& matches() const;

    QList<Contact> contacts_;
    QList<Indexed> index_;
    // What matches_ was found for; reset whenever contacts_ changes.
    mutable std::optional<QString> matchedKeyword_;
    mutable QList<qsizetype> matches_;
};

// The friend list of the main window. Loads through the IM core; a newer load
// supersedes an older one, whose answer is then dropped.
class ContactsNotifier : public Notifier<ContactsState> {
    Q_OBJECT
public:
    explicit ContactsNotifier(QObject* parent = nullptr) : Notifier<ContactsState>(ContactsState{}, parent) {}

    // Unless forced, does nothing while the list holds friends. A load
    // clears the keyword.
    QCoro::Task<> loadContacts(bool force = false);
    QCoro::Task<> refresh() { return loadContacts(true); }
    void search(const QString& keyword);
    // Stores the remark (full and short forms) and patches the listed friend.
    // False when the service refused; the list is then unchanged.
    QCoro::Task<bool> updateRemark(QString userID, QString remark);
    // Deletes the friend and drops it from the list. False when the service
    // refused; the list is then unchanged.
    QCoro::Task<bool> deleteContact(QString userID);

private:
    Generation loads_;
};

// Kept alive once read; a sign-out discards it.
inline const Provider<ContactsNotifier> contactsProvider{
    QStringLiteral("contactsProvider"), [](ProviderContainer&) { return new ContactsNotifier; },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
