#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace velora {

// Pieces shared by the enterprise-code page and its users page.
namespace InviteCodeParts {

// A label that shows its text as plain text (names and phones come from the
// server).
QLabel* plainLabel(QWidget* parent, const QString& name, const QString& text, const QString& style);

// The page's title bar: a leading icon button, the centred title and room
// for actions at the right.
struct TitleBar {
    QWidget* bar = nullptr;
    QPushButton* leading = nullptr;
    QLabel* title = nullptr;
    QHBoxLayout* trailing = nullptr;
};
TitleBar titleBar(QWidget* page, const QString& prefix, const QString& title);

// "刷新" in the title bar, also on F5 over the page. `run` is awaited; the
// button stays disabled meanwhile and a second press waits for the first.
QPushButton* refreshButton(QWidget* page, const TitleBar& bar, std::function<QCoro::Task<>()> run);

// A frame that calls `onTap` on a left click released inside it.
class TapFrame : public QFrame {
public:
    explicit TapFrame(QWidget* parent = nullptr) : QFrame(parent) {}
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace InviteCodeParts

}  // namespace velora
