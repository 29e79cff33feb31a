#include "features/contacts/presentation/providers/contacts_provider.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

Contact contact(const char* id, const char* nick, const char* remark = "", Contact::CustomInfo friendInfo = {},
                Contact::CustomInfo profileInfo = {}) {
    Contact c;
    c.userID = QString::fromUtf8(id);
    c.nickName = QString::fromUtf8(nick);
    c.remark = QString::fromUtf8(remark);
    c.friendCustomInfo = std::move(friendInfo);
    c.customInfo = std::move(profileInfo);
    return c;
}

QStringList ids(const QList<Contact>& contacts) {
    QStringList out;
    for (const Contact& c : contacts) out << c.userID;
    return out;
}

// Mike (M), 7up (#), "best friend" (B), a shortened remark with its full form
// stored apart (L), anna with a public account number (A), Ben (B).
QList<Contact> friends() {
    return {contact("u1", "Mike"),
            contact("u2", "7up"),
            contact("u3", "Bob", "best friend"),
            contact("u4", "Zed", "Long...", {{"Remark", "Long Full Remark Text"}}),
            contact("u5", "anna", "", {}, {{"UserName", "velora_888"}}),
            contact("u6", "Ben")};
}

TEST(ContactsStateTest, FilterTable) {
    struct Case {
        const char* keyword;
        QStringList expected;
    };
    const QList<Case> cases{
        {"", {"u1", "u2", "u3", "u4", "u5", "u6"}},  // no filter: the list itself, in order
        {" ", {"u3", "u4"}},                          // a space is not trimmed: only texts with a space
        {"MIKE", {"u1"}},                             // capitals in the keyword
        {"best", {"u3"}},
        {"BEST FRIEND", {"u3"}},
        {"full remark", {"u4"}},  // the full remark, not shown in the list
        {"VELORA_888", {"u5"}},   // the public account number
        {"u", {"u1", "u2", "u3", "u4", "u5", "u6"}},  // every user id
        {"ZED", {"u4"}},                              // the nickname behind a remark
        {"nobody", {}},
        {"e\xEF\xBF\xBFu", {}},  // never across two texts, whatever the keyword holds
    };
    for (const Case& c : cases) {
        const ContactsState state(friends(), false, QString::fromUtf8(c.keyword));
        EXPECT_EQ(ids(state.filteredContacts()), c.expected) << '"' << c.keyword << '"';
    }
    // Capitals on the contact's side.
    const ContactsState upper({contact("x1", "ALICE", "DR. X")}, false, QStringLiteral("dr. x"));
    EXPECT_EQ(ids(upper.filteredContacts()), QStringList{"x1"});
}

TEST(ContactsStateTest, GroupsAndInitialsTable) {
    struct Case {
        const char* keyword;
        QStringList groupLetters;  // order of first appearance
        QStringList sorted;
    };
    const QList<Case> cases{
        {"", {"M", "#", "B", "L", "A"}, {"A", "B", "L", "M", "#"}},
        {"e", {"M", "B", "L", "A"}, {"A", "B", "L", "M"}},  // u5: velora_888
        {"7", {"#"}, {"#"}},
        {"nobody", {}, {}},
    };
    for (const Case& c : cases) {
        const ContactsState state(friends(), false, QString::fromUtf8(c.keyword));
        QStringList letters;
        for (const ContactGroup& g : state.groupedContacts()) letters << g.letter;
        EXPECT_EQ(letters, c.groupLetters) << c.keyword;
        EXPECT_EQ(state.sortedInitials(), c.sorted) << c.keyword;
    }
    // Within a letter the list order stays: "best friend" before Ben.
    const auto groups = ContactsState(friends(), false, {}).groupedContacts();
    EXPECT_EQ(ids(groups.at(2).contacts), (QStringList{"u3", "u6"}));
    // No letter from digits, symbols or nothing at all.
    const ContactsState odd({contact("", ""), contact("s1", "@@"), contact("d1", "123")}, false, {});
    ASSERT_EQ(odd.groupedContacts().size(), 1);
    EXPECT_EQ(odd.groupedContacts().first().letter, QStringLiteral("#"));
    EXPECT_EQ(odd.groupedContacts().first().contacts.size(), 3);
}

TEST(ContactsStateTest, HashComesLast) {
    const ContactsState state({contact("1", "Mia"), contact("2", "#1"), contact("3", "Bo")}, false, {});
    QStringList letters;
    for (const ContactGroup& g : state.groupedContacts()) letters << g.letter;
    EXPECT_EQ(letters, (QStringList{"M", "#", "B"}));
    EXPECT_EQ(state.sortedInitials(), (QStringList{"B", "M", "#"}));
    EXPECT_GT(ContactsState::compareInitials("#", "Z"), 0);
    EXPECT_LT(ContactsState::compareInitials("Z", "#"), 0);
    EXPECT_EQ(ContactsState::compareInitials("#", "#"), 0);
}

TEST(ContactsStateTest, CopyWithCarriesLoadingAndReindexes) {
    const ContactsState loading(friends(), true, QStringLiteral("mike"));
    const ContactsState keyword = loading.copyWith(std::nullopt, QStringLiteral("ben"));
    EXPECT_TRUE(keyword.isLoading);
    EXPECT_EQ(ids(keyword.filteredContacts()), QStringList{"u6"});
    const ContactsState replaced = keyword.copyWith(QList<Contact>{contact("n1", "Benny")});
    EXPECT_TRUE(replaced.isLoading);
    EXPECT_EQ(replaced.searchKeyword, QStringLiteral("ben"));
    EXPECT_EQ(ids(replaced.filteredContacts()), QStringList{"n1"});
    EXPECT_EQ(replaced.sortedInitials(), QStringList{"B"});

    // The keyword is a plain field: a later value is searched afresh.
    ContactsState edited(friends(), false, QStringLiteral("b"));
    EXPECT_EQ(ids(edited.filteredContacts()), (QStringList{"u3", "u6"}));
    edited.searchKeyword = QStringLiteral("mike");
    EXPECT_EQ(ids(edited.filteredContacts()), QStringList{"u1"});
    EXPECT_EQ(edited.sortedInitials(), QStringList{"M"});
}

}  // namespace
}  // namespace velora
