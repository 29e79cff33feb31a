#pragma once

#include "domain/chat/chat_message.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace velora {

class ElidedLineLabel;

// The centred line that replaces a revoked message: who revoked whose
// message, a remove icon, and "重新编辑" for the user's own revoked message.
// The text is always grey.
class RevokedMessage : public QWidget {
    Q_OBJECT
public:
    RevokedMessage(ChatMessage message, bool ownSide, std::optional<QString> ownUserId,
                   std::function<void()> onReedit, std::function<void()> onDelete, QWidget* parent = nullptr);

    // The sentence of the line.
    static QString buildRevokedText(const ChatMessage& message, bool ownSide, const std::optional<QString>& ownUserId);
    // Whether the line offers "重新编辑".
    static bool canReedit(const ChatMessage& message, bool ownSide, const std::optional<QString>& ownUserId);

    QString text() const;
    QAbstractButton* deleteButton() const { return delete_; }
    QAbstractButton* reeditButton() const { return reedit_; }  // nullptr when not offered

private:
    ElidedLineLabel* label_;
    QAbstractButton* delete_;
    QAbstractButton* reedit_ = nullptr;
};

}  // namespace velora
