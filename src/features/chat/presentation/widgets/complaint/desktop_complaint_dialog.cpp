/*
 * Builds a complaint card in code and keeps its widgets in step with two pieces of state, the
 * chosen reason and the submitting flag. Chip clicks, text edits and submit() change state or text
 * and then go through refresh(), which derives the checked chips, the counter, the submit button
 * and the spinner from it. submit() marks the card busy, waits on the Clock for kSubmitDelayMs,
 * then finishes the card and shows a toast on the window. show() wraps this life cycle in a task
 * that resumes on the finished signal.
 */
#include "features/chat/presentation/widgets/complaint/desktop_complaint_dialog.h"

#include "platform/async/signal_awaiter.h"
#include "platform/clock/clock.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {

constexpr int kCardWidth = 440;
constexpr int kPadding = 24;
constexpr int kChipGap = 10;
constexpr int kLineGap = 8;
// The order has to match the Reason enum: the constructor appends chips in this order, and chip()
// looks them up by int(reason). A reason placed out of order here would make refresh() check the
// wrong button.
constexpr DesktopComplaintDialog::Reason kReasons[] = {
    DesktopComplaintDialog::Reason::political, DesktopComplaintDialog::Reason::porn,
    DesktopComplaintDialog::Reason::violence,  DesktopComplaintDialog::Reason::fraud,
    DesktopComplaintDialog::Reason::spam,      DesktopComplaintDialog::Reason::other};

const QString kChipStyle = QStringLiteral(
    "QPushButton{border:1px solid #DDDDDD;border-radius:4px;background:#F7F7F7;color:#666;font-size:12px;}"
    "QPushButton:checked{border-color:#1E6FFF;background:#E8F0FF;color:#1E6FFF;}");

QLabel* sectionLabel(const QString& html, QWidget* parent) {
    auto* label = new QLabel(html, parent);
    // Rich text is set explicitly because the caller passes markup, such as the red star span
    // after the reason heading.
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(QStringLiteral("font-size:14px;color:#333;"));
    return label;
}

}  // namespace

QString DesktopComplaintDialog::label(Reason reason) {
    switch (reason) {
    case Reason::political: return QStringLiteral("政治相关");
    case Reason::porn: return QStringLiteral("色情低俗");
    case Reason::violence: return QStringLiteral("暴力恐怖");
    case Reason::fraud: return QStringLiteral("违法犯罪");
    case Reason::spam: return QStringLiteral("垃圾广告");
    case Reason::other: return QStringLiteral("其他");
    }
    // Reached only for a value outside the enumerators. Leaving the switch without a default lets
    // the compiler point out a new reason that has no label.
    return {};
}

// Widths are fixed per reason rather than measured, and the wrapping in the constructor counts on
// them.
int DesktopComplaintDialog::chipWidth(Reason reason) {
    return reason == Reason::other ? 46 : 70;
}

// A null context completes at once without opening anything. Otherwise the task stays suspended
// until the card emits finished, whichever way it was closed.
QCoro::Task<> DesktopComplaintDialog::show(QWidget* context) {
    if (!context) co_return;
    QPointer<DesktopComplaintDialog> dialog = new DesktopComplaintDialog(context);
    dialog->present();
    co_await awaitSignal(dialog.data(), &WindowCard::finished);
}

DesktopComplaintDialog::DesktopComplaintDialog(QWidget* context)
    : WindowCard(context, Options{.cardWidth = kCardWidth, .radius = 12, .dimAlpha = 77,
                                  .cardName = QStringLiteral("complaintCard")}) {
    auto* column = new QVBoxLayout(card());
    column->setContentsMargins(kPadding, 20, kPadding, 20);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("投诉"), card());
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:600;color:#222;"));
    header->addWidget(title);
    header->addStretch();
    auto* close = new QPushButton(QStringLiteral("✕"), card());
    close->setObjectName(QStringLiteral("complaintClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(28, 28);
    close->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:15px;color:#666;}"));
    // Closing by this button finishes with false, while a completed submit finishes with true.
    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
    header->addWidget(close);
    column->addLayout(header);
    column->addSpacing(16);

    column->addWidget(sectionLabel(QStringLiteral("投诉原因<span style=\"color:#E53935\"> *</span>"), card()));
    column->addSpacing(10);
    // Chips wrap onto further lines where the card's width runs out.
    const int available = kCardWidth - 2 * kPadding;
    QHBoxLayout* line = nullptr;
    int used = 0;
    for (Reason reason : kReasons) {
        const int width = chipWidth(reason);
        // With 392 available, five chips of 70 and four gaps of 10 use 390. The last chip would
        // need 390 + 10 + 46 = 446, so it starts a second line.
        if (!line || used + kChipGap + width > available) {
            if (line) {
                // The finished line gets a stretch at its end so its chips stay packed to the
                // left. The last line gets the same after the loop.
                line->addStretch();
                column->addSpacing(kLineGap);
            }
            line = new QHBoxLayout;
            line->setSpacing(kChipGap);
            column->addLayout(line);
            // Starting at minus one gap cancels the gap added below, so the first chip of a line
            // counts only its own width: -10 + 10 + 70 = 70.
            used = -kChipGap;
        }
        used += kChipGap + width;
        auto* chip = new QPushButton(label(reason), card());
        chip->setCheckable(true);
        chip->setFixedSize(width, 26);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(kChipStyle);
        connect(chip, &QPushButton::clicked, this, [this, reason] { chooseReason(reason); });
        line->addWidget(chip);
        chips_ << chip;
    }
    if (line) line->addStretch();
    column->addSpacing(16);

    column->addWidget(sectionLabel(QStringLiteral("补充说明（选填）"), card()));
    column->addSpacing(10);
    description_ = new QPlainTextEdit(card());
    description_->setPlaceholderText(QStringLiteral("请详细描述问题，有助于我们更快处理..."));
    description_->setMinimumHeight(100);
    // The cap is four text lines plus 16, but not under the minimum of 100. A line spacing of 20
    // gives 96 and so 100; a spacing of 25 gives 116.
    description_->setMaximumHeight(std::max(100, description_->fontMetrics().lineSpacing() * 4 + 16));
    description_->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #DDDDDD;border-radius:6px;"
                                               "font-size:13px;padding:4px;}"));
    limitCodePoints(description_, kDescriptionLimit);
    column->addWidget(description_);
    counter_ = new QLabel(card());
    counter_->setAlignment(Qt::AlignRight);
    counter_->setStyleSheet(QStringLiteral("font-size:12px;color:#999;"));
    column->addWidget(counter_);
    // refresh() also touches submit_ and ring_, which are created further down, so the text must
    // not be changed between this connection and their creation.
    connect(description_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    column->addSpacing(12);

    submit_ = new QPushButton(QStringLiteral("提交投诉"), card());
    submit_->setObjectName(QStringLiteral("complaintSubmit"));
    submit_->setFixedHeight(40);
    submit_->setCursor(Qt::PointingHandCursor);
    submit_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:6px;background:#1E6FFF;color:white;"
                                          "font-size:15px;}QPushButton:disabled{background:#A9C6FF;}"));
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    // The spinner sits in a layout inside the button itself, so it appears centred in place of the
    // caption that refresh() blanks while submitting.
    auto* ringRow = new QHBoxLayout(submit_);
    ringRow->setContentsMargins(0, 0, 0, 0);
    ring_ = new Spinner(Qt::white, 18, submit_);
    ringRow->addWidget(ring_, 0, Qt::AlignCenter);
    column->addWidget(submit_);
    column->addSpacing(12);

    auto* footer = new QLabel(QStringLiteral("我们将在24小时内处理您的投诉，感谢您的监督"), card());
    footer->setAlignment(Qt::AlignCenter);
    footer->setStyleSheet(QStringLiteral("font-size:12px;color:#999;"));
    column->addWidget(footer);
    // The first refresh() comes last because it needs the chips, the counter, the button and the
    // spinner to exist. It leaves the form with no chip checked and submit disabled.
    refresh();
}

QAbstractButton* DesktopComplaintDialog::chip(Reason reason) const {
    // value() gives a null pointer for an index outside the list instead of asserting.
    return chips_.value(int(reason));
}

void DesktopComplaintDialog::chooseReason(Reason reason) {
    reason_ = reason;
    refresh();
}

void DesktopComplaintDialog::submit() {
    // Ignores a second call during the delay and calls made once the card has finished.
    if (submitting_ || isFinished()) return;
    // The button is disabled while no reason is chosen, so this answer is for direct calls to
    // submit().
    if (!reason_) {
        ToastUtils::showCenterToast(this, kChooseReason);
        return;
    }
    submitting_ = true;
    refresh();
    // Passing this as context ties the callback to the card's life. The card can still be closed
    // during the delay, and the isFinished() check then drops the thanks.
    Clock::instance().singleShot(Clock::Ms(kSubmitDelayMs), this, [this] {
        if (isFinished()) return;
        submitting_ = false;
        // The parent is read before finish(), and the toast goes onto it because the card itself
        // is on its way out.
        QWidget* window = parentWidget();
        finish(true);
        ToastUtils::showCenterToast(window, kThanks);
    });
}

void DesktopComplaintDialog::refresh() {
    // A click on a checkable button toggles it by itself, so clicking the chosen chip would
    // uncheck it. Setting the state again from reason_ keeps exactly the chosen one checked.
    // setChecked() does not emit clicked, so this does not call chooseReason() again.
    for (Reason reason : kReasons) chip(reason)->setChecked(reason_ == reason);
    counter_->setText(QStringLiteral("%1/%2").arg(codePointCount(description_->toPlainText())).arg(kDescriptionLimit));
    // Needs both a reason and no submit in progress. The description is optional and plays no
    // part.
    submit_->setEnabled(reason_.has_value() && !submitting_);
    submit_->setText(submitting_ ? QString() : QStringLiteral("提交投诉"));
    ring_->setVisible(submitting_);
    placeCard();
}

}  // namespace velora
