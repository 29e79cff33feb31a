#pragma once

#include "app/shell/desktop_tab_type.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// The shell's rules, as plain functions of the current location: the path P
// and the query value "from" (nothing when the query lacks it).
namespace shell_rules {

// The list column's width for the available row width A: 0.25 A within 180 … 320.
// With a text scale above 1 the column grows with the text, up to 40 % of A,
// so that names in the list keep their room at the larger font steps.
double listColumnWidth(double available, double textScale = 1.0);
// Whether the list column is shown: only when the content beside it would be
// at least one unit wider than at the shell's minimum window width.
bool isListColumnShown(double available, double minimumWindowWidth);

// Which list the list column holds.
DesktopTabType listColumnFor(const QString& path, const std::optional<QString>& from);

bool isConversationTabActive(const QString& path, const std::optional<QString>& from);
bool isContactsTabActive(const QString& path, const std::optional<QString>& from);

// The placeholder the content pane shows instead of the routed page.
std::optional<DesktopTabType> placeholderFor(const QString& path);

// Escape: whether it forgets the open conversation at path P with the shell
// navigator's stack of locations `stack` (bottom first). A chat on that stack
// stays the open one: Escape, like the page's own back button, returns to it.
bool escapeClearsOpenConversation(const QString& path, const QStringList& stack = {});
// The locations whose page the shell navigator pops when nothing else took Escape.
bool escapePopsShellPage(const QString& path);

}  // namespace shell_rules
}  // namespace velora
