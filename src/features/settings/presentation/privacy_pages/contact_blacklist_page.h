#pragma once

#include "domain/contacts/contact.h"
#include "platform/async/liveness.h"

#include <QCoroTask>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace velora {

class PageTitleBar;
class ToggleSwitch;

// The users on the chat service's block list, each with a switch that takes
// them off it. Loads when it opens, on "重试" and on "刷新".
class ContactBlacklistPage : public QWidget {
    Q_OBJECT
public:
    explicit ContactBlacklistPage(QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    const std::optional<QString>& errorText() const { return error_; }
    const QList<Contact>& users() const { return users_; }
    const QSet<QString>& removing() const { return removing_; }

    // Reads the block list (stored on this device as it comes), then every
    // listed user's profile at once; a profile that cannot be read leaves a
    // row with the user id alone. A newer load supersedes a running one.
    QCoro::Task<> loadBlacklist();
    // Asks, then takes the user off the block list. A removal that succeeds
    // also drops the user from the list kept on this device, even when the
    // page has gone meanwhile.
    QCoro::Task<> removeFromBlacklist(Contact contact);

    // The line under the name: the trimmed nickname when it is non-empty and
    // differs from the display name.
    static std::optional<QString> nicknameLine(const Contact& contact);

    // The shown row of a user, its switch (nullptr while its removal runs)
    // and its progress ring (nullptr when none runs).
    QWidget* rowFor(const QString& userId) const { return rows_.value(userId); }
    ToggleSwitch* switchFor(const QString& userId) const;
    QWidget* ringFor(const QString& userId) const;
    QPushButton* retryButton() const { return retry_; }
    QPushButton* refreshButton() const { return refresh_; }

private:
    void render();
    QWidget* buildRow(const Contact& contact, QWidget* parent);

    bool loading_ = true;
    std::optional<QString> error_;
    QList<Contact> users_;
    QSet<QString> removing_;
    Generation loads_;

    PageTitleBar* bar_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QWidget* body_ = nullptr;
    QPushButton* retry_ = nullptr;
    QHash<QString, QWidget*> rows_;
};

}  // namespace velora
