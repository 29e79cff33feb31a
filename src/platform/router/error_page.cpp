/*
 * Builds a page with a fixed title bar text and, below it, the error of the route state it was
 * given, or a generic text when the state carries none.
 */
#include "platform/router/error_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velora {

// Only an absent error gets the generic text; an empty string that is present leaves the bare
// prefix.
QString ErrorPage::messageFor(const std::optional<QString>& error) {
    return QStringLiteral("错误: ") + (error ? *error : QStringLiteral("未知错误"));
}

ErrorPage::ErrorPage(const RouteState& state, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("错误"), this);
    title->setObjectName(QStringLiteral("errorTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(54);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    title->setFont(titleFont);
    // The location in the text may come from outside (a notification's
    // payload): plain text only.
    auto* text = new QLabel(messageFor(state.error), this);
    text->setObjectName(QStringLiteral("errorText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(title);
    // The stretch factor gives the text the height left over by the 54-pixel title, so it is
    // centred in that remaining space.
    column->addWidget(text, 1);
}

}  // namespace velora
