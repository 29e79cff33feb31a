#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace velora {

// "我已阅读并同意《用户协议》和《隐私政策》" with its tick box. A tap on the box
// reports tapped(); the owner decides the new value and calls setAgreed.
// The links open the agreement and privacy pages in the browser.
class AgreementRow : public QWidget {
    Q_OBJECT
public:
    explicit AgreementRow(QWidget* parent = nullptr);

    void setAgreed(bool agreed);
    bool isAgreed() const { return agreed_; }
    QToolButton* tickBox() const { return tick_; }
    QLabel* textLabel() const { return text_; }

    // The rich text of the row's sentence (links named "agreement" and "privacy").
    static QString sentence();
    // Opens the page of a link of the sentence.
    static void openLink(const QString& link);

Q_SIGNALS:
    void tapped();

private:
    QToolButton* tick_;
    QLabel* text_;
    bool agreed_ = false;
};

}  // namespace velora
