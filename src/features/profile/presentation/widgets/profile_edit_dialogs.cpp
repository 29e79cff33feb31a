/*
 * Three modal cards that let the user edit one profile value and report back to an awaiting
 * caller. A static show() builds the card, presents it and suspends on WindowCard::finished;
 * meanwhile the confirmed signal starts confirm(), which marks the card as working, awaits the
 * caller's callback and calls finish(true) on success. A failed save leaves the card open for
 * another try. After each awaited callback the CallGuard is tested before the card is used again.
 * The phone card adds a second request for the SMS code, with its own sending flag and a countdown
 * driven by a repeating clock timer.
 */
#include "features/profile/presentation/widgets/profile_edit_dialogs.h"

#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <chrono>

namespace velora {

namespace {

// Alpha on the 0 to 255 scale: 138 / 255 is about 0.54 and 128 / 255 about 0.50. The text card
// uses the darker value, the gender and phone cards the lighter one.
constexpr int kDimSheet = 138;   // 54 % black
constexpr int kDimDialog = 128;  // 50 % black

// Shared look of the text fields here. The length goes through limitCodePoints and not QLineEdit's
// own maxLength, which counts UTF-16 units and would charge two for one emoji. The object name
// lets the field be looked up from outside.
QLineEdit* inputField(QWidget* parent, const QString& name, const QString& hint, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    limitCodePoints(edit, maxLength);
    edit->setFixedHeight(38);
    edit->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #E5E5E5;border-radius:8px;padding:0 10px;"
                                       "font-size:14px;color:#1A1A1A;background:white;}"
                                       "QLineEdit:focus{border-color:#0093FF;}"));
    return edit;
}

QLabel* caption(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    // A QLabel guesses between plain and rich text by default; fixing the format shows the
    // characters as given.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("font-size:13px;color:#666666;"));
    return l;
}

// An eye, open or struck out.
QIcon eyeIcon(bool struck) {
    // The pixmap is 40 × 40 device pixels with a ratio of 2, so the drawing below works in 20 × 20
    // logical units and stays sharp on high-density screens.
    QPixmap pm(QSize(20, 20) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1.5));
    QPainterPath lid;
    lid.moveTo(2, 10);
    // A quadratic curve reaches only halfway to its control point: from y = 10 towards 2 the lid
    // peaks at y = 6, and the lower one bottoms out at 14. The pupil, y from 7.2 to 12.8, fits
    // between them.
    lid.quadTo(10, 2, 18, 10);
    lid.quadTo(10, 18, 2, 10);
    p.drawPath(lid);
    p.drawEllipse(QPointF(10, 10), 2.8, 2.8);
    if (struck) p.drawLine(QPointF(4, 16), QPointF(16, 4));
    return QIcon(pm);
}

}  // namespace

// ---- EditTextSheet ----

EditTextSheet::EditTextSheet(QWidget* context, const QString& title, const QString& hint, const QString& value,
                             Save onSave)
    : ProfileCard(context, title, kDimSheet, QStringLiteral("editTextSheet")), onSave_(std::move(onSave)) {
    // The field belongs to card() while body() lays it out. The initial value is set before the
    // field is shown, so the user edits the present text and doesn't start from an empty line.
    field_ = inputField(card(), QStringLiteral("editTextField"), hint, kMaxLength);
    field_->setFixedWidth(204);
    field_->setText(value);
    body()->addWidget(field_, 0, Qt::AlignHCenter);
    addConfirmButton();
    connect(this, &ProfileCard::confirmed, this, [this] { confirm(); });
    // Enter takes the same path as the confirm button, and is ignored while a save is running.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!isWorking()) confirm();
    });
}

// Trims the text, hands it to the callback and closes only on true. Text of blanks alone arrives
// there as an empty string, since no length is checked here. Without a callback nothing happens
// and the card stays open.
QCoro::Task<> EditTextSheet::confirm() {
    if (isWorking() || isFinished() || !onSave_) co_return;
    const QString text = field_->text().trimmed();
    // Set before the wait, because the event loop runs during it and a second confirm must find
    // isWorking() true and return.
    setWorking(true);
    const CallGuard guard(this);
    const bool saved = co_await onSave_(text);
    // The card may be gone when the callback completes, so no member is touched before this test.
    if (!guard) co_return;
    setWorking(false);
    // The user may have closed the card during the save; it then has its answer already and must
    // not finish twice.
    if (saved && !isFinished()) finish(true);
}

QCoro::Task<bool> EditTextSheet::show(QWidget* context, QString hint, QString initialValue, Save onSave,
                                      QString title) {
    // Without a context there is nothing to cover, and the caller gets false at once. The strings
    // come by value because the coroutine outlives the call that started it.
    if (!context) co_return false;
    QPointer<EditTextSheet> sheet = new EditTextSheet(context, title, hint, initialValue, std::move(onSave));
    sheet->present();
    sheet->field_->setFocus();
    const auto answer = co_await awaitSignal(sheet.data(), &WindowCard::finished);
    // Suspends until the card finishes. An empty answer, with no value from the signal, counts as
    // not saved.
    co_return answer.value_or(false);
}

// ---- GenderEditDialog ----

GenderEditDialog::GenderEditDialog(QWidget* context, int current, Save onSave, std::function<void(QString)> onError)
    : ProfileCard(context, QStringLiteral("修改性别"), kDimDialog, QStringLiteral("genderEditDialog")),
      current_(current),
      selected_(current),
      onSave_(std::move(onSave)),
      onError_(std::move(onError)) {
    // Builds one choice row and returns its button. The check label goes out through the
    // reference, so femaleCheck_ and maleCheck_ are filled by the calls below and must not be used
    // before them.
    auto makeRow = [this](const QString& name, const QString& symbol, const QString& text, QLabel*& check) {
        auto* row = new QPushButton(card());
        row->setObjectName(name);
        row->setCursor(Qt::PointingHandCursor);
        row->setFixedHeight(44);
        row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"
                                          "QPushButton:hover{background:#F7F8FA;}"));
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(6, 0, 6, 0);
        auto* mark = new QLabel(symbol, row);
        mark->setStyleSheet(QStringLiteral("font-size:16px;color:%1;")
                                .arg(symbol == QStringLiteral("♀") ? QStringLiteral("#FF6B9A") : QStringLiteral("#0093FF")));
        auto* label = new QLabel(text, row);
        label->setStyleSheet(QStringLiteral("font-size:14px;color:#1A1A1A;"));
        check = new QLabel(QStringLiteral("✓"), row);
        check->setObjectName(name + QStringLiteral("Check"));
        check->setStyleSheet(QStringLiteral("font-size:16px;color:#0093FF;"));
        // The labels lie on top of the button and would take the clicks; transparent to the mouse,
        // they let the whole row react and show its hover colour.
        for (QLabel* l : {mark, label, check}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        lay->addWidget(mark);
        lay->addSpacing(8);
        lay->addWidget(label, 1);
        lay->addWidget(check);
        body()->addWidget(row);
        return row;
    };
    female_ = makeRow(QStringLiteral("genderFemaleRow"), QStringLiteral("♀"), QStringLiteral("女"), femaleCheck_);
    male_ = makeRow(QStringLiteral("genderMaleRow"), QStringLiteral("♂"), QStringLiteral("男"), maleCheck_);
    addConfirmButton();
    connect(female_, &QPushButton::clicked, this, [this] { select(2); });
    connect(male_, &QPushButton::clicked, this, [this] { select(1); });
    connect(this, &ProfileCard::confirmed, this, [this] { confirm(); });
    // Last, because it needs both check labels. With 0 neither check shows, and selected_ stays
    // equal to current_ until a row is clicked.
    select(current);
}

// Only moves the marks and remembers the choice; nothing is saved before confirm().
void GenderEditDialog::select(int gender) {
    selected_ = gender;
    femaleCheck_->setVisible(gender == 2);
    maleCheck_->setVisible(gender == 1);
}

QCoro::Task<> GenderEditDialog::confirm() {
    if (isWorking() || isFinished()) co_return;
    // An unchanged choice counts as success without a call: opened with 2, then 1 and 2 clicked,
    // confirming answers true and saves nothing. A missing callback ends the same way, unlike in
    // the text card.
    if (selected_ == current_ || !onSave_) {
        finish(true);
        co_return;
    }
    setWorking(true);
    const CallGuard guard(this);
    const Outcome saved = co_await onSave_(selected_);
    if (!guard) co_return;
    // An error is reported only when it has text and a handler is set. The card stays open with
    // the new choice still marked, so confirming again retries it.
    if (!saved.ok && !saved.message.isEmpty() && onError_) onError_(saved.message);
    setWorking(false);
    if (saved.ok && !isFinished()) finish(true);
}

QCoro::Task<bool> GenderEditDialog::show(QWidget* context, int currentGender, Save onSave,
                                         std::function<void(QString)> onError) {
    if (!context) co_return false;
    QPointer<GenderEditDialog> dialog = new GenderEditDialog(context, currentGender, std::move(onSave), std::move(onError));
    dialog->present();
    const auto answer = co_await awaitSignal(dialog.data(), &WindowCard::finished);
    co_return answer.value_or(false);
}

// ---- CaptchaModal ----

CaptchaModal::CaptchaModal(QWidget* context, QString phone, std::optional<QString> masked, Confirm onConfirm,
                           SendCode onSend)
    : ProfileCard(context, QStringLiteral("更换手机号"), kDimDialog, QStringLiteral("captchaModal")),
      phone_(std::move(phone)),
      masked_(std::move(masked)),
      onConfirm_(std::move(onConfirm)),
      onSend_(std::move(onSend)) {
    // The card is stacked top down: current number with the eye, new number, then code and send
    // button. The order of the addWidget calls is the order on screen.
    body()->addWidget(caption(card(), QStringLiteral("当前手机号")));
    body()->addSpacing(6);
    auto* box = new QWidget(card());
    box->setObjectName(QStringLiteral("captchaCurrentBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and the rounded corners to the box; a bare rule would
    // pass them on to the label and the button inside.
    box->setStyleSheet(QStringLiteral("#captchaCurrentBox{background:#F7F8FA;border-radius:8px;}"));
    box->setFixedHeight(38);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 6, 0);
    current_ = new QLabel(box);
    current_->setObjectName(QStringLiteral("captchaCurrentNumber"));
    current_->setTextFormat(Qt::PlainText);
    current_->setStyleSheet(QStringLiteral("font-size:14px;color:#1A1A1A;"));
    eye_ = new QPushButton(box);
    eye_->setObjectName(QStringLiteral("captchaEye"));
    eye_->setFlat(true);
    eye_->setCursor(Qt::PointingHandCursor);
    eye_->setIconSize(QSize(20, 20));
    eye_->setFixedSize(28, 28);
    eye_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    boxRow->addWidget(current_, 1);
    boxRow->addWidget(eye_);
    body()->addWidget(box);
    body()->addSpacing(14);

    body()->addWidget(caption(card(), QStringLiteral("新手机号")));
    body()->addSpacing(6);
    phoneField_ = inputField(card(), QStringLiteral("captchaPhone"), QStringLiteral("请填写新手机号"), kPhoneLength);
    // Input method hints steer on-screen keyboards only and reject nothing typed on a real one.
    phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    body()->addWidget(phoneField_);
    body()->addSpacing(14);

    body()->addWidget(caption(card(), QStringLiteral("验证码")));
    body()->addSpacing(6);
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    codeField_ = inputField(card(), QStringLiteral("captchaCode"), QStringLiteral("输入验证码"), kCodeLength);
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly);
    // The pattern also accepts the empty and the partial code, so the user can type and delete
    // freely. That the code is complete is checked in confirm().
    codeField_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), codeField_));
    codeField_->setMaxLength(kCodeLength);
    send_ = new QPushButton(card());
    send_->setObjectName(QStringLiteral("captchaSend"));
    send_->setCursor(Qt::PointingHandCursor);
    send_->setFixedSize(92, 38);
    // The grey look hangs on the dynamic property "counting", which showCountdown() sets. The
    // button stays enabled during the countdown; the click handler is what ignores it.
    send_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #0093FF;border-radius:8px;color:#0093FF;"
                                        "background:white;font-size:13px;}"
                                        "QPushButton[counting=\"true\"]{border-color:#D0D0D0;color:#999999;}"));
    codeRow->addWidget(codeField_, 1);
    codeRow->addWidget(send_);
    body()->addLayout(codeRow);
    addConfirmButton();

    connect(eye_, &QPushButton::clicked, this, [this] {
        maskedShown_ = !maskedShown_;
        showNumber();
    });
    connect(send_, &QPushButton::clicked, this, [this] {
        if (countdown_ == 0 && !sending_) sendCode();
    });
    connect(this, &ProfileCard::confirmed, this, [this] { confirm(); });
    // Both run once here so that number, icon and button text match the initial state: masked,
    // with no countdown.
    showNumber();
    showCountdown();
}

// The repeating timer calls tick() on this object, so it is stopped before the members go.
CaptchaModal::~CaptchaModal() { timer_.cancel(); }

void CaptchaModal::showNumber() {
    // The masked form is optional; when it is absent the full number is shown in its place. The
    // struck eye goes with the full number, the open eye with the masked state.
    const QString shown = maskedShown_ ? masked_.value_or(phone_) : phone_;
    current_->setText(shown);
    eye_->setIcon(eyeIcon(!maskedShown_));
    eye_->setToolTip(maskedShown_ ? QStringLiteral("显示完整号码") : QStringLiteral("隐藏号码"));
}

void CaptchaModal::showCountdown() {
    send_->setText(countdown_ < 1 ? QStringLiteral("获取验证码") : QString::number(countdown_) + QStringLiteral("秒后重发"));
    send_->setProperty("counting", countdown_ > 0);
    // Qt doesn't re-evaluate property selectors when a dynamic property changes. Unpolish and
    // polish apply the style sheet anew; without them the button would keep its old colours.
    send_->style()->unpolish(send_);
    send_->style()->polish(send_);
}

// One step per second: 60 becomes 59, and the step from 1 to 0 cancels the timer and brings back
// the "获取验证码" text. A finished dialog stops its timer without touching the button.
void CaptchaModal::tick() {
    if (isFinished()) {
        timer_.cancel();
        return;
    }
    countdown_ = std::max(0, countdown_ - 1);
    if (countdown_ == 0) timer_.cancel();
    showCountdown();
}

// Requests a code for the new number, not the current one. A wrong length is refused before
// sending_ is set, so the user can correct it and press again at once.
QCoro::Task<> CaptchaModal::sendCode() {
    if (countdown_ != 0 || sending_ || isFinished()) co_return;
    const QString phone = phoneField_->text().trimmed();
    if (phone.size() != kPhoneLength) {
        ToastUtils::showCenterToast(coveredWindow(), QStringLiteral("请输入正确的新手机号"));
        co_return;
    }
    sending_ = true;
    const CallGuard guard(this);
    // Stays empty when there is no callback or it gives no answer. In both cases the button is
    // released without a message and no countdown starts.
    std::optional<Outcome> sent;
    if (onSend_) sent = co_await onSend_(phone);
    if (!guard || isFinished()) co_return;
    sending_ = false;
    if (sent && sent->ok) {
        // The countdown starts only after a successful send; a failed one can be repeated right
        // away. The label is updated first, so it reads 60 during the first second before tick()
        // runs.
        countdown_ = kCountdownSeconds;
        showCountdown();
        timer_.cancel();
        timer_ = Clock::instance().repeat(std::chrono::seconds(1), this, [this] { tick(); });
        ToastUtils::showCenterToast(coveredWindow(), QStringLiteral("验证码已发送"));
    } else if (sent && !sent->message.isEmpty()) {
        ToastUtils::showCenterToast(coveredWindow(), sent->message);
    }
}

// Checks the lengths after trimming, the phone before the code, and shows only the first problem.
// A new number of 10 characters never reaches the callback, whatever the code is.
QCoro::Task<> CaptchaModal::confirm() {
    if (isWorking() || isFinished()) co_return;
    const QString phone = phoneField_->text().trimmed();
    const QString code = codeField_->text().trimmed();
    QWidget* window = coveredWindow();
    if (phone.size() != kPhoneLength) {
        ToastUtils::showCenterToast(window, QStringLiteral("请输入正确的新手机号"));
        co_return;
    }
    if (code.size() != kCodeLength) {
        ToastUtils::showCenterToast(window, QStringLiteral("请输入6位验证码"));
        co_return;
    }
    if (!onConfirm_) co_return;
    setWorking(true);
    const CallGuard guard(this);
    const Outcome changed = co_await onConfirm_(phone, code);
    if (!guard) co_return;
    setWorking(false);
    if (changed.ok) {
        if (!isFinished()) finish(true);
        ToastUtils::showCenterToast(window, QStringLiteral("修改成功"));
    } else if (!isFinished()) {
        // Unlike a failed send, a failed change always gets a message while the dialog is open:
        // the callback's own text or a general one. The fields keep their content for the next
        // try.
        ToastUtils::showCenterToast(window, changed.message.isEmpty() ? QStringLiteral("修改失败") : changed.message);
    }
}

QCoro::Task<bool> CaptchaModal::show(QWidget* context, QString phone, std::optional<QString> phoneMasked,
                                     Confirm onConfirm, SendCode onSendCaptcha) {
    if (!context) co_return false;
    QPointer<CaptchaModal> modal =
        new CaptchaModal(context, std::move(phone), std::move(phoneMasked), std::move(onConfirm), std::move(onSendCaptcha));
    modal->present();
    modal->phoneField_->setFocus();
    // The QPointer clears itself if the dialog is destroyed, and the wait ends with the first
    // finish. Closing without a change gives false.
    const auto answer = co_await awaitSignal(modal.data(), &WindowCard::finished);
    co_return answer.value_or(false);
}

}  // namespace velora
