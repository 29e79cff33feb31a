#pragma once

#include <QPushButton>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace velora {

class Spinner;

// "修 改": 168 × 37; while busy it is disabled and shows a white ring
// instead of its label.
class AccountSubmitButton : public QPushButton {
    Q_OBJECT
public:
    explicit AccountSubmitButton(QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    Spinner* ring() const { return ring_; }

private:
    Spinner* ring_;
    bool busy_ = false;
};

// The white card of an account pane (510 wide) and its layout; a cover over
// it absorbs pointer input while a submit runs.
class AccountPaneCard : public QWidget {
    Q_OBJECT
public:
    explicit AccountPaneCard(QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    // Adds the button and the note "修改后需要重新登录" under it.
    void addFooter(AccountSubmitButton* button);
    void setAbsorbingInput(bool absorbing);
    bool isAbsorbingInput() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QVBoxLayout* body_;
    QWidget* cover_;
};

// A small label of a field, and a red error line.
QLabel* accountFieldLabel(const QString& text, QWidget* parent);
QLabel* accountErrorLine(QWidget* parent);

}  // namespace velora
