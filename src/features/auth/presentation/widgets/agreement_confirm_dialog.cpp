/*
 * Builds the modal that asks for consent to the agreement and the privacy policy, and gives the
 * answer to a coroutine. show() creates and presents the dialog, then suspends until the finished
 * signal; the two buttons supply the answer by calling finish() with true or false. Links go to
 * AgreementRow::openLink(), so both widgets open the same pages. openDialog() finds a dialog that
 * still waits for its answer.
 */
#include "features/auth/presentation/widgets/agreement_confirm_dialog.h"

#include "features/auth/presentation/widgets/agreement_row.h"
#include "features/auth/presentation/widgets/auth_style.h"
#include "platform/async/signal_awaiter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

AgreementConfirmDialog::AgreementConfirmDialog(QWidget* context) : AuthModalOverlay(context, 300) {
    setObjectName(QStringLiteral("agreementConfirmDialog"));
    auto* column = new QVBoxLayout(card());
    // There are no side margins, so the divider and the buttons span the whole card. The sentence
    // brings its own 16 px padding instead.
    column->setContentsMargins(0, 22, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("隐私协议"), card());
    title->setObjectName(QStringLiteral("agreementDialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(AuthStyle::font(17, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(AuthStyle::css(AuthStyle::text())));
    column->addWidget(title);
    column->addSpacing(14);

    sentence_ = new QLabel(sentence(), card());
    sentence_->setObjectName(QStringLiteral("agreementDialogSentence"));
    sentence_->setTextFormat(Qt::RichText);
    sentence_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // With external links on, QLabel would open the href itself and not emit linkActivated. The
    // hrefs here are names, not addresses, so they must go through openLink().
    sentence_->setOpenExternalLinks(false);
    sentence_->setWordWrap(true);
    sentence_->setAlignment(Qt::AlignCenter);
    sentence_->setFont(AuthStyle::font(13));
    sentence_->setStyleSheet(QStringLiteral("color:%1;padding:0 16px;").arg(AuthStyle::css(AuthStyle::secondaryText())));
    // openLink() is static; `this` serves as the context object, so the connection ends with the
    // dialog.
    connect(sentence_, &QLabel::linkActivated, this, &AgreementRow::openLink);
    column->addWidget(sentence_);
    column->addSpacing(22);

    auto* divider = new QFrame(card());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(AuthStyle::css(AuthStyle::divider())));
    column->addWidget(divider);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    cancel_ = new QPushButton(QStringLiteral("取消"), card());
    cancel_->setObjectName(QStringLiteral("agreementCancel"));
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setFixedHeight(48);
    cancel_->setFont(AuthStyle::font(15));
    // This button rounds its bottom left corner and the other its bottom right, which leaves a
    // straight seam between them.
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:white;color:%1;"
                                          "border-bottom-left-radius:14px;}"
                                          "QPushButton:hover{background:#F7F7F7;}")
                               .arg(AuthStyle::css(AuthStyle::secondaryText())));
    auto* separator = new QFrame(card());
    separator->setFixedWidth(1);
    separator->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(AuthStyle::css(AuthStyle::divider())));
    agree_ = new QPushButton(QStringLiteral("同意"), card());
    agree_->setObjectName(QStringLiteral("agreementAgree"));
    agree_->setCursor(Qt::PointingHandCursor);
    agree_->setFixedHeight(48);
    agree_->setFont(AuthStyle::font(15, QFont::Medium));
    agree_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:%1;color:white;"
                                         "border-bottom-right-radius:14px;}"
                                         "QPushButton:hover{background:%2;}")
                              .arg(AuthStyle::css(AuthStyle::blue()), AuthStyle::css(AuthStyle::blueHover())));
    // Equal stretch shares out the width beside the 1 px separator: a row of 301 px gives each
    // button 150.
    row->addWidget(cancel_, 1);
    row->addWidget(separator);
    row->addWidget(agree_, 1);
    column->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(agree_, &QPushButton::clicked, this, [this] { finish(true); });
}

// arg() replaces every occurrence of the lowest marker, so one colour fills both %1 places. The
// href names must stay equal to those openLink() compares with.
QString AgreementConfirmDialog::sentence() {
    const QString link = AuthStyle::css(AuthStyle::blue());
    return QStringLiteral("请阅读并同意<a href=\"agreement\" style=\"color:%1;text-decoration:underline;\">《用户协议》</a>"
                          "和<a href=\"privacy\" style=\"color:%1;text-decoration:underline;\">《隐私政策》</a>"
                          "<br>以继续使用Velora")
        .arg(link);
}

QCoro::Task<bool> AgreementConfirmDialog::show(QWidget* context) {
    // Without a context there is no window to cover, and the answer counts as a refusal.
    if (!context) co_return false;
    QPointer<AgreementConfirmDialog> dialog = new AgreementConfirmDialog(context);
    dialog->present();
    const auto answer = co_await awaitSignal(dialog.data(), &AgreementConfirmDialog::finished);
    // An empty result means the wait ended without an answer. It counts as a refusal, so only an
    // explicit true is consent.
    co_return answer.value_or(false);
}

AgreementConfirmDialog* AgreementConfirmDialog::openDialog(QWidget* context) {
    if (!context) return nullptr;
    // Looks at direct children of the window only. A dialog that has finished but still exists is
    // passed over.
    for (auto* d : context->window()->findChildren<AgreementConfirmDialog*>(Qt::FindDirectChildrenOnly))
        if (!d->isFinished()) return d;
    return nullptr;
}

}  // namespace velora
