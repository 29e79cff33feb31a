/*
 * Covers a window with a dimmed layer, centres the update card on it and turns clicks and keys
 * into a single answer. The constructor builds the card and filters the window's events, so that
 * place can fit the layer again after a resize. Buttons, clicks outside the card and Escape all
 * end in answer, which sets done_, hides the layer, emits finished and schedules deletion. If
 * done_ is still false at destruction, the destructor emits Dismissed, so an awaiting caller is
 * not left hanging.
 */
#include "shared/update/app_update_util_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {
// Plain text format shows markup in downloaded release notes as typed instead of rendering it. The
// style passed in must end with a semicolon, because another rule is appended to it.
QLabel* plainLabel(const QString& text, const char* name, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style + QStringLiteral("background:transparent;"));
    return label;
}
}  // namespace

UpdateDialog::UpdateDialog(QWidget* window, const VersionInfo& info) : QWidget(window), forced_(info.forceUpdate) {
    setObjectName(QStringLiteral("velora_update_dialog"));
    // A close() that does not pass through answer thus still reaches the destructor, which reports
    // Dismissed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // The window must not be null; it is also the parent whose size place follows.
    window->installEventFilter(this);

    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("updateCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the white background and round corners from cascading to the
    // widgets inside the card.
    card_->setStyleSheet(QStringLiteral("#updateCard{background:white;border-radius:16px;}"));
    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);

    auto* title = plainLabel(QStringLiteral("发现新版本"), "updateTitle",
                             QStringLiteral("font-size:18px;font-weight:bold;color:#1A1A1A;"), card_);
    title->setAlignment(Qt::AlignCenter);
    auto* version = plainLabel(QStringLiteral("最新版本：") + info.versionName, "updateVersion",
                               QStringLiteral("font-size:15px;color:#1A1A1A;"), card_);
    log_ = plainLabel(info.updateLog, "updateLog", QStringLiteral("font-size:13px;color:#757575;"), card_);
    log_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Long release notes scroll inside the card.
    auto* scroll = new QScrollArea(card_);
    scroll->setFrameShape(QFrame::NoFrame);
    // The label takes the width of the viewport, so its text wraps there and only the height
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(220);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->setWidget(log_);
    scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(title);
    col->addSpacing(16);
    col->addWidget(version);
    if (!info.updateLog.isEmpty()) {
        col->addSpacing(8);
        col->addWidget(scroll);
    } else {
        // The scroll area is a child of the card but in no layout here; left visible it would lie
        // over the card's other content.
        scroll->hide();
    }
    col->addSpacing(24);

    const QString filled = QStringLiteral("QPushButton{border:none;color:white;background:#6750A4;border-radius:8px;"
                                          "padding:10px 24px;}");
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (!forced_) {
        later_ = new QPushButton(QStringLiteral("暂不更新"), card_);
        later_->setObjectName(QStringLiteral("updateLater"));
        later_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #6750A4;color:#6750A4;background:white;"
                                             "border-radius:8px;padding:10px 24px;}"));
        row->addWidget(later_, 1);
        connect(later_, &QPushButton::clicked, this, [this] { answer(Answer::Later); });
    }
    update_ = new QPushButton(QStringLiteral("立即更新"), card_);
    update_->setObjectName(QStringLiteral("updateNow"));
    update_->setStyleSheet(filled);
    update_->setDefault(true);
    row->addWidget(update_, 1);
    connect(update_, &QPushButton::clicked, this, [this] { answer(Answer::UpdateNow); });
    col->addLayout(row);

    place();
}

UpdateDialog::~UpdateDialog() {
    if (parent()) parent()->removeEventFilter(this);
    // A window closed under the dialog still answers its awaiting caller.
    if (!done_) {
        // Set before the signal, so that a receiver calling back into answer returns at once.
        // Connections still work here, because they are dropped only later, in the QObject base
        // destructor.
        done_ = true;
        Q_EMIT finished(Answer::Dismissed);
    }
}

UpdateDialog* UpdateDialog::openDialog(QWidget* context) {
    if (!context) return nullptr;
    // An answered dialog remains a child until its deferred deletion runs, hence the test of
    // done_.
    for (auto* d : context->window()->findChildren<UpdateDialog*>(Qt::FindDirectChildrenOnly))
        if (d->isVisible() && !d->done_) return d;
    return nullptr;
}

// Only the first call counts, so a double click emits once. Deletion is deferred because this runs
// inside a button's signal or an event handler of the dialog itself. Receivers of finished must
// not delete the dialog directly, since deleteLater is still called on it afterwards.
void UpdateDialog::answer(Answer value) {
    if (done_) return;
    done_ = true;
    hide();
    Q_EMIT finished(value);
    deleteLater();
}

// The card is as wide as the window less 48, held between 200 and 360: a window of 800 gives 360
// and x = 220, one of 300 gives 252, one of 220 gives 200. The size has to be settled before the
// move, which centres by it.
void UpdateDialog::place() {
    auto* window = parentWidget();
    setGeometry(window->rect());
    card_->setFixedWidth(std::min(360, std::max(200, window->width() - 48)));
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

// The base handler is not called, so the press stays accepted and does not travel on to the window
// below.
void UpdateDialog::mousePressEvent(QMouseEvent* event) {
    if (!forced_ && !card_->geometry().contains(event->position().toPoint())) answer(Answer::Dismissed);
}

void UpdateDialog::keyPressEvent(QKeyEvent* event) {
    // Escape is consumed for a forced update too, so the window below does not react to it.
    if (event->key() == Qt::Key_Escape) {
        if (!forced_) answer(Answer::Dismissed);
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpdateDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An alpha of 138 out of 255 dims the window by about 54 percent.
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

// The base returns false, so the window still handles its own resize after the layer has followed
// it.
bool UpdateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace velora
