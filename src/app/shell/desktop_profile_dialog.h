#pragma once

#include "app/shell/desktop_profile_dialog_content.h"
#include "shared/services/profile_dialog_actions.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace velora {

class ProviderContainer;

// The modal profile dialog over its window: a barrier of black at 35 %, the
// card centred within 24 of every edge. It rebuilds the card whenever the
// profile or the enterprise-code state changes, and asks for the enterprise
// code at most once while it is open (a failure stays until the next opening).
class DesktopProfileDialog : public QWidget {
    Q_OBJECT
public:
    DesktopProfileDialog(QWidget* window, ProviderContainer& container);

    DesktopProfileDialogContent* content() const { return content_; }
    // The dialog open over the window of `context`, or nullptr.
    static DesktopProfileDialog* openOver(const QWidget* context);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();
    void placeContent();
    void runAction(const std::function<void(QWidget*)>& action);

    QPointer<ProviderContainer> container_;
    QPointer<DesktopProfileDialogContent> content_;
    bool enterpriseFetchAsked_ = false;
    bool closed_ = false;
};

// Opens the profile dialog over the window of `context`, reading the state
// container of that window. nullptr when there is none.
DesktopProfileDialog* showDesktopProfileDialog(QWidget* context);

}  // namespace velora
