/*
 * Lays a dark child widget over a window and keeps one profile card in its middle. A change in
 * either watched provider runs rebuild(), which reads both states afresh and swaps the card for a
 * new one; a card is not updated in place. The card calls back into the dialog, and its edit
 * actions run with the dialog as their widget. Resizes of the window arrive through an event
 * filter, set in the constructor and taken off in closeEvent(). showDesktopProfileDialog() returns
 * a dialog already open rather than stacking a second.
 */
#include "app/shell/desktop_profile_dialog.h"

#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "platform/async/next_frame.h"
#include "platform/state/provider_container.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velora {

DesktopProfileDialog::DesktopProfileDialog(QWidget* window, ProviderContainer& container)
    : QWidget(window), container_(&container) {
    setObjectName(QStringLiteral("desktopProfileDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    // A child outside any layout does not follow its parent's size; the filter sees the window's
    // resizes.
    window->installEventFilter(this);
    container.watch(userInfoProvider, this, [this](UserInfoNotifier*) { rebuild(); });
    container.watch(enterpriseCodeStatusProvider, this, [this](EnterpriseCodeStatus*) { rebuild(); });
    rebuild();
}

DesktopProfileDialog* DesktopProfileDialog::openOver(const QWidget* context) {
    if (!context) return nullptr;
    // The constructor makes the dialog a direct child of the window. One that was closed but not
    // yet deleted is hidden and does not count.
    for (auto* d : context->window()->findChildren<DesktopProfileDialog*>(Qt::FindDirectChildrenOnly))
        if (d->isVisible()) return d;
    return nullptr;
}

void DesktopProfileDialog::runAction(const std::function<void(QWidget*)>& action) {
    if (action) action(this);
}

void DesktopProfileDialog::rebuild() {
    if (!container_) return;
    const UserInfoState user = container_->read(userInfoProvider)->state();
    EnterpriseCodeStatus* status = container_->read(enterpriseCodeStatusProvider);
    const EnterpriseCodeState& codeState = status->state();
    const QString code = codeState.current ? codeState.current->enterpriseCode.value_or(QString()) : QString();
    // Asked once per opening: a failing server is not asked again and again.
    if (!codeState.current && !codeState.isLoading && !enterpriseFetchAsked_) {
        // Set before the fetch runs, since its state change may call rebuild() again.
        enterpriseFetchAsked_ = true;
        const QPointer<ProviderContainer> container = container_;
        // Deferred, so the fetch does not change the provider while rebuild() may still be running
        // from its notification.
        microtask(this, [container]() {
            if (container) container->read(enterpriseCodeStatusProvider)->fetch();
        });
    }

    ProfileDialogCallbacks callbacks;
    callbacks.close = [this]() { close(); };
    callbacks.editNickname = [this]() { runAction(ProfileDialogActions::current().editNickname); };
    callbacks.editUsername = [this]() { runAction(ProfileDialogActions::current().editUsername); };
    callbacks.editPhone = [this]() { runAction(ProfileDialogActions::current().editPhone); };
    callbacks.editGender = [this]() { runAction(ProfileDialogActions::current().editGender); };
    callbacks.showQrCard = [this]() { runAction(ProfileDialogActions::current().showQrCard); };
    // The old card may be the sender of what caused this; it goes later.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new DesktopProfileDialogContent(user, code, std::move(callbacks), this);
    placeContent();
    content_->show();
}

void DesktopProfileDialog::placeContent() {
    if (!content_) return;
    // Centred within an inset of 24 on every side.
    const QRect room = rect().adjusted(24, 24, -24, -24);
    // The size only limits the offset; the card is moved, not resized. In a window of 1000 × 700
    // the room is 952 × 652 and the card lands at 302, 106.
    QSize s = content_->size().boundedTo(room.size());
    content_->move(room.x() + (room.width() - s.width()) / 2, room.y() + (room.height() - s.height()) / 2);
}

bool DesktopProfileDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopProfileDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 89));
}

void DesktopProfileDialog::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Presses the card leaves unhandled come up here too, so only those outside its area close.
    if (content_ && !content_->geometry().contains(event->position().toPoint())) close();
}

void DesktopProfileDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    // A second close() before the deferred deletion must not emit closed() again.
    if (closed_) return;
    closed_ = true;
    if (parent()) parent()->removeEventFilter(this);
    Q_EMIT closed();
}

DesktopProfileDialog* showDesktopProfileDialog(QWidget* context) {
    if (!context) return nullptr;
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) container = ProviderContainer::root();
    if (!container) return nullptr;
    if (DesktopProfileDialog* open = DesktopProfileDialog::openOver(context)) return open;
    auto* dialog = new DesktopProfileDialog(context->window(), *container);
    dialog->show();
    dialog->raise();
    dialog->setFocus();
    return dialog;
}

}  // namespace velora
