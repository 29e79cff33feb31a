#pragma once

#include "shared/widgets/dialogs/window_card.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QVBoxLayout;
class QStackedWidget;

namespace velora {

class ChatHistorySession;

// "选择群成员": the members of the history's group, as other pages loaded them
// (a spinner while they load). A tap on a row hands the member to `onChosen`
// and closes the picker; closing it otherwise changes nothing.
class ChatHistoryMemberPicker : public WindowCard {
    Q_OBJECT
public:
    using Chosen = std::function<void(const QString& userID, const QString& displayName)>;

    static constexpr int kWidth = 420;
    static constexpr double kMaxHeight = 0.7;

    static ChatHistoryMemberPicker* show(QWidget* context, ChatHistorySession* session, Chosen onChosen);

    // The member rows, in the members' order.
    QList<QWidget*> rows() const { return rows_; }
    bool showsSpinner() const;

private:
    ChatHistoryMemberPicker(QWidget* context, ChatHistorySession* session, Chosen onChosen);
    void refresh();

    QPointer<ChatHistorySession> session_;
    Chosen onChosen_;
    QStackedWidget* bodies_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<QWidget*> rows_;
};

}  // namespace velora
