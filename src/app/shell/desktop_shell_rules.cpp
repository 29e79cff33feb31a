/*
 * Turns a location and a width into the shell's decisions: how wide the list column is and whether
 * it shows, which list it holds, which tab is lit and what Escape may do. The functions keep no
 * state of the shell, so each answer depends on the arguments alone. The list choice and the
 * contacts tab test hold separate prefix lists, so a new contacts route has to be added to both.
 */
#include "app/shell/desktop_shell_rules.h"

#include "platform/router/location.h"

#include <QStringList>

#include <algorithm>

namespace velora::shell_rules {

namespace {
bool beginsWithAny(const QString& path, const QStringList& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&path](const QString& p) { return path.startsWith(p); });
}

// An absent "from" compares unequal to the text, so it counts as not coming from a conversation.
bool fromConversation(const std::optional<QString>& from) { return from == QStringLiteral("conversation"); }

const QString kUserDetail = QStringLiteral("/user_detail");
}  // namespace

double listColumnWidth(double available, double textScale) {
    const double base = std::clamp(0.25 * available, 180.0, 320.0);
    if (!(textScale > 1.0)) return base;
    // At 908 available the base is 227; a scale of 1.5 asks for 340.5, stays under the cap of
    // 363.2 and gets it. The outer max matters on narrow rows: at 400 the cap is 160, below the
    // base of 180, and larger text must not shrink the column.
    return std::max(base, std::min(base * textScale, 0.4 * available));
}

bool isListColumnShown(double available, double minimumWindowWidth) {
    // The 60 is the tab column's width. With a minimum of 700 the list takes 180 and leaves 460,
    // so the content needs 461: a width of 700 hides the list, 701 shows it.
    const double content = available - 60 - listColumnWidth(available);
    const double contentAtMinimum = minimumWindowWidth - 60 - listColumnWidth(minimumWindowWidth);
    return content >= contentAtMinimum + 1;
}

DesktopTabType listColumnFor(const QString& path, const std::optional<QString>& from) {
    // Has to come before the prefix test, whose list also holds kUserDetail and would give this
    // profile the contacts list.
    if (path.startsWith(kUserDetail) && fromConversation(from)) return DesktopTabType::conversation;
    static const QStringList contactPrefixes{kUserDetail,
                                             QStringLiteral("/group_detail"),
                                             QStringLiteral("/select_members"),
                                             QStringLiteral("/group_manage"),
                                             QStringLiteral("/groups"),
                                             QStringLiteral("/common_groups"),
                                             QStringLiteral("/friend_requests"),
                                             QStringLiteral("/add_friend")};
    if (beginsWithAny(path, contactPrefixes) || path == QStringLiteral("/contacts")) return DesktopTabType::contacts;
    return DesktopTabType::conversation;
}

bool isConversationTabActive(const QString& path, const std::optional<QString>& from) {
    return path == QStringLiteral("/conversation") || path.startsWith(QStringLiteral("/chat")) ||
           path == QStringLiteral("/system_notifications") || path.startsWith(QStringLiteral("/qr_scan")) ||
           (path.startsWith(kUserDetail) && fromConversation(from));
}

bool isContactsTabActive(const QString& path, const std::optional<QString>& from) {
    static const QStringList prefixes{QStringLiteral("/groups"),         QStringLiteral("/friend_requests"),
                                      QStringLiteral("/add_friend"),     QStringLiteral("/group_detail"),
                                      QStringLiteral("/select_members"), QStringLiteral("/group_manage"),
                                      QStringLiteral("/common_groups")};
    return path == QStringLiteral("/contacts") || beginsWithAny(path, prefixes) ||
           (path.startsWith(kUserDetail) && !fromConversation(from));
}

std::optional<DesktopTabType> placeholderFor(const QString& path) {
    if (path == QStringLiteral("/conversation")) return DesktopTabType::conversation;
    if (path == QStringLiteral("/contacts")) return DesktopTabType::contacts;
    return std::nullopt;
}

bool escapeClearsOpenConversation(const QString& path, const QStringList& stack) {
    const QString chat = QStringLiteral("/chat");
    if (path == QStringLiteral("/conversation") || path == chat) return false;
    // The stack holds whole locations, so the path is parsed out before the comparison. An empty
    // stack answers true.
    return std::none_of(stack.begin(), stack.end(),
                        [&chat](const QString& location) { return parseLocation(location).path == chat; });
}

bool escapePopsShellPage(const QString& path) {
    return path == QStringLiteral("/chat") || path.startsWith(kUserDetail) ||
           path == QStringLiteral("/system_notifications");
}

}  // namespace velora::shell_rules
