/*
 * Draws a rounded one-line input of fixed height around a QLineEdit that has lost its own frame
 * and background. A label serves as the hint: it shows while the text is empty and is fitted to
 * the edit's area on each resize and show. Text changes and the return key are passed on to the
 * callbacks in params_.
 */
#include "shared/widgets/inputs/desktop_centered_input.h"

#include "platform/async/next_frame.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QValidator>

namespace velora {

DesktopCenteredInput::DesktopCenteredInput(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setFixedHeight(params_.height);
    setCursor(Qt::IBeamCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(params_.horizontalPadding, 0, params_.horizontalPadding, 0);
    row->setSpacing(0);

    QFont f = font();
    if (params_.fontFamily) f.setFamily(*params_.fontFamily);
    f.setPixelSize(params_.fontSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, params_.letterSpacing);

    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setFont(f);
    edit_->setTextMargins(0, 0, 0, 0);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, params_.textColor);
    // The edit is see-through so that the painted background and the hint behind it remain
    // visible.
    pal.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(pal);
    edit_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;}"));
    if (params_.obscureText) edit_->setEchoMode(QLineEdit::Password);
    if (params_.validator) {
        // The validator now belongs to the edit and is deleted with it.
        params_.validator->setParent(edit_);
        edit_->setValidator(params_.validator);
    }
    if (params_.maxLength) limitCodePoints(edit_, *params_.maxLength);
    row->addWidget(edit_, 1);

    // The hint lies behind the text and lets every click through.
    hint_ = new QLabel(this);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setFont(f);
    hint_->setText(params_.hintText);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ARGB form keeps the hint's alpha: half-transparent white becomes #80ffffff.
    hint_->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(params_.hintColor.name(QColor::HexArgb)));
    hint_->lower();

    if (params_.trailing) {
        row->addSpacing(params_.trailingGap);
        row->addWidget(params_.trailing);
    }

    // Connected after the setup above, so onChanged is not called during construction. Text set by
    // code reports here just as typing does.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        hint_->setVisible(text.isEmpty());
        if (params_.onChanged) params_.onChanged(text);
    });
    connect(edit_, &QLineEdit::returnPressed, this, [this]() {
        if (params_.onSubmitted) params_.onSubmitted(edit_->text());
    });
}

QString DesktopCenteredInput::text() const { return edit_->text(); }

// Presses on the padding around the edit land here and still put the cursor into it.
void DesktopCenteredInput::mousePressEvent(QMouseEvent* event) {
    edit_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void DesktopCenteredInput::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(params_.backgroundColor);
    p.drawRoundedRect(QRectF(rect()), 3, 3);
}

void DesktopCenteredInput::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHint();
}

void DesktopCenteredInput::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeHint();
    // Focus is taken on the first show only; hiding and showing the input again leaves it where it
    // is.
    if (params_.autofocus && !focusedOnce_) {
        focusedOnce_ = true;
        afterNextFrame(this, [this]() { edit_->setFocus(Qt::OtherFocusReason); });
    }
}

void DesktopCenteredInput::placeHint() {
    // Over the editing area only, one line with an ellipsis.
    const QRect area = edit_->geometry();
    hint_->setGeometry(area);
    // Shortens the full hint from params_, not the label's current text, so a widened input gets
    // its missing words back. A negative width counts as 0.
    hint_->setText(hint_->fontMetrics().elidedText(params_.hintText, Qt::ElideRight, std::max(0, area.width())));
}

}  // namespace velora
