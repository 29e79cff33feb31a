#pragma once

#include <QWidget>

class QPushButton;

namespace velora {

// The friend permissions: one row that opens the blacklist.
class FriendPermissionsPage : public QWidget {
    Q_OBJECT
public:
    explicit FriendPermissionsPage(QWidget* parent = nullptr);
    QPushButton* blacklistRow() const { return blacklist_; }

private:
    QPushButton* blacklist_ = nullptr;
};

}  // namespace velora
