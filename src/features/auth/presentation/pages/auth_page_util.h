#pragma once

#include <QString>

#include <QCoroTask>

#include <initializer_list>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velora {

class AuthTextField;

// The frame and the small helpers the account pages share.
class AuthPageUtil {
public:
    // Gives `page` its white background, puts `strip` across its top and
    // below it a centred column at most 442 pixels wide; answers the
    // column's layout. `scale` grows the column's margins with the text.
    static QVBoxLayout* buildFrame(QWidget* page, QWidget* strip, double scale = 1.0);

    static QLabel* heading(const QString& text, QWidget* parent, double scale = 1.0);
    static QLabel* subheading(const QString& text, QWidget* parent, double scale = 1.0);
    static QPushButton* textButton(const QString& text, QWidget* parent, double scale = 1.0);
    // The outlined button under the main one ("注  册" of the sign-in page).
    static QPushButton* outlinedButton(const QString& text, QWidget* parent, double scale = 1.0);

    // The captioned phone field (11 digits, clear button) of the register and
    // reset forms.
    static AuthTextField* phoneField(QWidget* parent);
    // The captioned SMS code field (6 digits) with `sendCode` at its end.
    static AuthTextField* smsCodeField(QWidget* sendCode, QWidget* parent);
    // Takes the keyboard focus from whichever of `fields` holds it.
    static void clearFocus(std::initializer_list<AuthTextField*> fields);
    // Shows "验证码已发送" on `page` once `sending` answers true, unless the
    // page is gone by then.
    static QCoro::Task<> toastWhenCodeSent(QWidget* page, QCoro::Task<bool> sending);

    // Navigation through the router that shows `page`; nothing without one.
    static void push(QWidget* page, const QString& location);
    static void go(QWidget* page, const QString& location);
    // Hides the window of `page` (the desktop shell shows it again).
    static void hideWindow(QWidget* page);
};

}  // namespace velora
