#pragma once

// Helpers of the chat page's row menu: the pinned list of a group, read
// fresh and written back, and the rules the menu's entries follow.

#include "domain/chat/chat_message.h"
#include "domain/chat/pinned_message.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velora {

class ProviderContainer;

inline constexpr int kMaxPinnedMessages = 5;
inline constexpr qsizetype kPinnedTextMaxUnits = 20;
inline constexpr qsizetype kPinnedTextEndUnits = 10;

// A pinned entry's text: whole up to 20 UTF-16 units, else its first and
// last 10 units around "..." (a surrogate pair across a cut is left out
// rather than split).
QString pinnedPreviewText(const QString& text);

// What an edit makes of the pinned list: the new list, or a refusal text
// (nothing is written then).
struct PinnedEdit {
    QList<PinnedMessage> list = {};
    std::optional<QString> refusal = {};
};
// The answer of a rewrite: the JSON written, a refusal of the edit, or the
// error of the read or the write.
struct PinnedWrite {
    std::optional<QString> json = {};
    std::optional<QString> refusal = {};
    QString error = {};
};
// Reads the group's pinned list from the chat service, lets `edit` change
// it and writes the result back. Reading just before writing keeps the
// pins another administrator made meanwhile.
QCoro::Task<PinnedWrite> rewritePinnedMessages(QString groupID, std::function<PinnedEdit(QList<PinnedMessage>)> edit);
// Puts the written JSON into the loaded group's custom info, so every view
// of the group shows the new list at once.
void storePinnedJson(ProviderContainer& container, const QString& groupID, const QString& json);

}  // namespace velora
