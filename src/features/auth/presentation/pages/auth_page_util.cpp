/*
 * Builds the shared parts of the account pages: the frame, headings, buttons and the phone and
 * code fields, along with helpers for focus, the code-sent toast, navigation and hiding the
 * window. A page passes itself to buildFrame and fills the column it gets back with the other
 * widgets. The builders return raw pointers to widgets created under the given parent, so Qt's
 * parent ownership deletes them. Font sizes follow the scale argument, while some measures clamp
 * it.
 */
#include "features/auth/presentation/pages/auth_page_util.h"

#include "features/auth/presentation/widgets/auth_style.h"
#include "features/auth/presentation/widgets/auth_text_field.h"
#include "platform/async/liveness.h"
#include "platform/router/router.h"
#include "platform/windows/engine.h"
#include "shared/utils/toast_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

// Installs the page's top-level layout, so it is meant to run once per page: Qt does not replace a
// layout that is already set. The strip goes on top, and adding it to the layout makes the page
// its parent. The returned column belongs to the content widget.
QVBoxLayout* AuthPageUtil::buildFrame(QWidget* page, QWidget* strip, double scale) {
    page->setAttribute(Qt::WA_StyledBackground);
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, AuthStyle::page());
    page->setPalette(pal);

    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(strip);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* content = new QWidget(page);
    content->setObjectName(QStringLiteral("authContent"));
    content->setMaximumWidth(AuthStyle::maxContentWidth);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // With stretches of 1, 100 and 1 the content takes nearly the whole width until it reaches its
    // maximum; the side stretches then share what is left equally, which keeps it centred.
    row->addWidget(content, 100);
    row->addStretch(1);
    outer->addLayout(row, 1);

    auto* column = new QVBoxLayout(content);
    // The side margin stays between 32 and 40: a scale of 0.8 gives 32, 1.1 gives 35 and 2.0 gives
    // 40.
    const int side = qRound(32 * std::min(1.25, std::max(1.0, scale)));
    column->setContentsMargins(side, 0, side, 24);
    column->setSpacing(0);
    return column;
}

QLabel* AuthPageUtil::heading(const QString& text, QWidget* parent, double scale) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("authHeading"));
    // Without this QLabel guesses the format, and text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AuthStyle::font(24, QFont::DemiBold, scale));
    label->setStyleSheet(QStringLiteral("color:%1;").arg(AuthStyle::css(AuthStyle::text())));
    return label;
}

QLabel* AuthPageUtil::subheading(const QString& text, QWidget* parent, double scale) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("authSubheading"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(AuthStyle::font(14, QFont::Normal, scale));
    label->setStyleSheet(QStringLiteral("color:%1;").arg(AuthStyle::css(AuthStyle::secondaryText())));
    return label;
}

QPushButton* AuthPageUtil::textButton(const QString& text, QWidget* parent, double scale) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus in the field being typed in; the button is also skipped by
    // the Tab key.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(AuthStyle::font(14, QFont::Normal, scale));
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:6px 0px;}"
                                         "QPushButton:hover{color:%2;}")
                              .arg(AuthStyle::css(AuthStyle::blue()), AuthStyle::css(AuthStyle::blueHover())));
    return button;
}

QPushButton* AuthPageUtil::outlinedButton(const QString& text, QWidget* parent, double scale) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(AuthStyle::font(16, QFont::Medium, scale));
    // The height grows with the scale but does not shrink below buttonHeight when the scale is
    // under 1.
    button->setFixedHeight(qRound(AuthStyle::buttonHeight * std::max(1.0, scale)));
    button->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;background:white;color:%1;border-radius:10px;}"
                                         "QPushButton:hover{background:#F3F7FF;}")
                              .arg(AuthStyle::css(AuthStyle::blue())));
    return button;
}

AuthTextField* AuthPageUtil::phoneField(QWidget* parent) {
    AuthTextField::Params phone;
    phone.objectName = QStringLiteral("phoneField");
    phone.caption = QStringLiteral("手机号码");
    phone.hint = QStringLiteral("请输入您的手机号");
    phone.maxLength = 11;
    phone.digitsOnly = true;
    phone.clearButton = true;
    return new AuthTextField(phone, parent);
}

AuthTextField* AuthPageUtil::smsCodeField(QWidget* sendCode, QWidget* parent) {
    AuthTextField::Params code;
    code.objectName = QStringLiteral("codeField");
    code.caption = QStringLiteral("验证码");
    code.hint = QStringLiteral("请输入验证码");
    code.maxLength = 6;
    code.digitsOnly = true;
    code.trailing = sendCode;
    return new AuthTextField(code, parent);
}

// Touches just the field that holds the focus, so a focused widget outside the list keeps it.
void AuthPageUtil::clearFocus(std::initializer_list<AuthTextField*> fields) {
    for (AuthTextField* field : fields)
        if (field->lineEdit()->hasFocus()) field->lineEdit()->clearFocus();
}

// The task is taken by value, so the coroutine owns it for as long as it is suspended. A result of
// false shows nothing here; telling the user about a failure is left to others.
QCoro::Task<> AuthPageUtil::toastWhenCodeSent(QWidget* page, QCoro::Task<bool> sending) {
    // Made before the wait and tested after it: the page may be destroyed while the request runs,
    // and the toast would then be given a dangling pointer.
    const CallGuard guard(page);
    const bool sent = co_await std::move(sending);
    if (sent && guard) ToastUtils::showCenterToast(page, QStringLiteral("验证码已发送"));
}

// Does nothing when no router is found for the page; go() below behaves the same way.
void AuthPageUtil::push(QWidget* page, const QString& location) {
    if (Router* router = Router::of(page)) router->push(location);
}

void AuthPageUtil::go(QWidget* page, const QString& location) {
    if (Router* router = Router::of(page)) router->go(location);
}

void AuthPageUtil::hideWindow(QWidget* page) {
    if (Engine* engine = Engine::forWidget(page))
        engine->hide();
    else
        page->window()->hide();
}

}  // namespace velora
