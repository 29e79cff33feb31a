/*
 * Builds a form input out of a caption, a painted box holding a line edit, and an error line,
 * leaving out the optional parts that were not asked for. The constructor creates the widgets once
 * and ends in applyScale(), which sets all sizes, fonts and icons and runs again on each change of
 * scale. Pointers of omitted parts stay null, so later code tests them. Focus changes of the line
 * edit reach the box through an event filter, since the box paints the focus border.
 */
#include "features/auth/presentation/widgets/auth_text_field.h"

#include "features/auth/presentation/widgets/auth_style.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {

// The rounded box; its border turns blue while the line edit has the focus.
class FieldBox : public QWidget {
public:
    explicit FieldBox(QWidget* parent) : QWidget(parent) { setCursor(Qt::IBeamCursor); }
    // Set by the owner after the box exists, hence the null checks below.
    QLineEdit* edit = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = edit && edit->hasFocus();
        p.setPen(focused ? QPen(AuthStyle::blue(), 1.5) : QPen(Qt::NoPen));
        p.setBrush(focused ? QColor(Qt::white) : AuthStyle::fieldBackground());
        // The inset is half the 1.5-pixel pen, so the border is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }
    // A press on the padding around the line edit also starts typing.
    void mousePressEvent(QMouseEvent*) override {
        if (edit && edit->isEnabled()) edit->setFocus(Qt::MouseFocusReason);
    }
};

}  // namespace

AuthTextField::AuthTextField(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
    if (!params_.objectName.isEmpty()) setObjectName(params_.objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    if (!params_.caption.isEmpty()) {
        caption_ = new QLabel(params_.caption, this);
        caption_->setTextFormat(Qt::PlainText);
        caption_->setObjectName(QStringLiteral("fieldCaption"));
        column->addWidget(caption_);
    }

    auto* box = new FieldBox(this);
    box_ = box;
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(14, 0, 10, 0);
    row->setSpacing(8);
    if (params_.leadingIcon) {
        leading_ = new QLabel(box_);
        // Presses on the icon fall through to the box, which focuses the line edit.
        leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(leading_);
    }
    edit_ = new QLineEdit(box_);
    box->edit = edit_;
    edit_->setFrame(false);
    edit_->setPlaceholderText(params_.hint);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::PlaceholderText, AuthStyle::hint());
    pal.setColor(QPalette::Text, AuthStyle::text());
    edit_->setPalette(pal);
    // The pattern also accepts an empty string, so the field can be emptied again.
    if (params_.digitsOnly)
        edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit_));
    // A digit is one unit: a digits-only field keeps its own validator and counts by maxLength.
    if (params_.maxLength && params_.digitsOnly) edit_->setMaxLength(*params_.maxLength);
    else if (params_.maxLength) limitCodePoints(edit_, *params_.maxLength);
    // Lets eventFilter() see the focus changes of the line edit.
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);

    if (params_.clearButton) {
        clear_ = new QToolButton(box_);
        clear_->setObjectName(QStringLiteral("fieldClearButton"));
        clear_->setCursor(Qt::PointingHandCursor);
        // Clearing the text keeps the cursor in the line edit, ready for new input.
        clear_->setFocusPolicy(Qt::NoFocus);
        clear_->setAutoRaise(true);
        clear_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
        clear_->setVisible(false);
        connect(clear_, &QToolButton::clicked, edit_, &QLineEdit::clear);
        // Reacts to textChanged rather than textEdited, so text set or cleared by code updates the
        // button too.
        connect(edit_, &QLineEdit::textChanged, this, [this] { showClearButton(); });
        row->addWidget(clear_);
    }
    if (params_.trailing) {
        // The box becomes the parent and so deletes the view with itself.
        params_.trailing->setParent(box_);
        row->addWidget(params_.trailing);
    }
    column->addWidget(box_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("fieldError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setVisible(false);
    column->addWidget(error_);

    // Must agree with params_.masked, from which applyEditFont() picks the font.
    edit_->setEchoMode(params_.masked ? QLineEdit::Password : QLineEdit::Normal);
    applyScale();
}

QString AuthTextField::text() const { return edit_->text(); }

void AuthTextField::setError(const std::optional<QString>& error) {
    // No value and an empty string both hide the line, which then takes no room in the column.
    const bool show = error && !error->isEmpty();
    error_->setText(show ? *error : QString());
    error_->setVisible(show);
}

void AuthTextField::setMasked(bool masked) {
    // Compares the real echo mode as well, because lineEdit() lets callers change it directly.
    if (params_.masked == masked && edit_->echoMode() == (masked ? QLineEdit::Password : QLineEdit::Normal)) return;
    params_.masked = masked;
    edit_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // The masked and the plain state use different font families, so the font has to follow the
    // switch.
    applyEditFont();
}

void AuthTextField::applyEditFont() {
    QFont f = AuthStyle::font(15, QFont::Normal, params_.scale);
    // The CJK faces draw "•" full width; the dots come from a Latin face.
    if (params_.masked) f.setFamilies(QStringList{QStringLiteral("DejaVu Sans")} + f.families());
    edit_->setFont(f);
}

void AuthTextField::setScale(double scale) {
    if (params_.scale == scale) return;
    params_.scale = scale;
    applyScale();
}

// Fonts follow the scale both ways, while the box and the icons only grow. At 1.5 the box is 69
// and the icons 27 pixels; at 0.8 they stay 46 and 18, but the caption font drops from 14 to 11.
void AuthTextField::applyScale() {
    const double s = params_.scale;
    if (caption_) {
        caption_->setFont(AuthStyle::font(14, QFont::Medium, s));
        caption_->setStyleSheet(QStringLiteral("color:%1;").arg(AuthStyle::css(AuthStyle::text())));
    }
    box_->setFixedHeight(qRound(AuthStyle::fieldHeight * std::max(1.0, s)));
    // The icons are drawn anew at this size and the current pixel ratio instead of being
    // stretched.
    const int icon = qRound(18 * std::max(1.0, s));
    if (leading_)
        leading_->setPixmap(authIcon(*params_.leadingIcon, icon, devicePixelRatioF(), AuthStyle::secondaryText()));
    if (clear_) {
        clear_->setIcon(QIcon(authIcon(AuthIcon::clear, icon, devicePixelRatioF(), AuthStyle::grey())));
        clear_->setIconSize(QSize(icon, icon));
    }
    applyEditFont();
    // Password dots instead of the style's default mask character.
    edit_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;"
                                        "lineedit-password-character:8226;}"));
    error_->setFont(AuthStyle::font(12, QFont::Normal, s));
    error_->setStyleSheet(QStringLiteral("color:%1;").arg(AuthStyle::css(AuthStyle::error())));
}

void AuthTextField::showClearButton() {
    if (clear_) clear_->setVisible(!edit_->text().isEmpty());
}

bool AuthTextField::eventFilter(QObject* watched, QEvent* event) {
    // The focus belongs to the line edit, so without this the box would not be asked to repaint
    // its border.
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) box_->update();
    // The event is only observed here and still reaches the line edit.
    return QWidget::eventFilter(watched, event);
}

}  // namespace velora
