#pragma once

#include "features/profile/data/models/enterprise_code_current_resp.h"

#include <QCoroTask>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velora {

class ProviderContainer;

// "我的企业号": the card of the account's enterprise code for its owner (copy,
// state, invited count, validity; a tap opens the users page), an empty state
// for everyone else, and "立即购买", which opens the shop page.
class InviteCodesPage : public QWidget {
    Q_OBJECT
public:
    struct Tag {
        QString text;
        QColor background;
        QColor foreground;
        bool operator==(const Tag&) const = default;
    };

    explicit InviteCodesPage(ProviderContainer* container, QWidget* parent = nullptr);

    // "已邀请 <bound>/<max>", 0 for an absent count.
    static QString invitedText(const EnterpriseCodeCurrentResp& code);
    // "有效期：[<start> - ]<end>", or "有效期：永久有效" without an end.
    static QString validityText(const EnterpriseCodeCurrentResp& code);
    // The state's label: green when it tells of activation, red when the
    // code is unavailable or revoked, grey otherwise.
    static Tag stateTag(const EnterpriseCodeCurrentResp& code);

    // Loads the code again and waits for it (the refresh button and F5).
    QCoro::Task<> refresh();
    void copyCode();

    // What the body shows: "spinner", "empty" or "card".
    QString bodyKind() const;
    QLabel* emptyTitle() const { return emptyTitle_; }
    QLabel* emptyLine() const { return emptyLine_; }
    QWidget* card() const { return card_; }
    QLabel* codeLabel() const { return code_; }
    QLabel* tagLabel() const { return tag_; }
    QLabel* invitedLabel() const { return invited_; }
    QLabel* validityLabel() const { return validity_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* buyButton() const { return buy_; }
    QPushButton* refreshButton() const { return refresh_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void openUsers();

    QPointer<ProviderContainer> container_;
    QStackedWidget* body_ = nullptr;
    QWidget* spinnerView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QWidget* emptyTop_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyLine_ = nullptr;
    QWidget* cardView_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* tag_ = nullptr;
    QLabel* invited_ = nullptr;
    QLabel* validity_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* buy_ = nullptr;
    QPushButton* refresh_ = nullptr;
};

}  // namespace velora
