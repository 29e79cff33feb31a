#pragma once

#include "platform/clock/clock.h"

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

class QToolButton;

namespace velora {

class ProviderContainer;
class SearchFocusController;
class SearchOverlayHost;

// The search field above the conversation list: searches the global search
// 300 ms after the last change, clears it at once when only blanks are left,
// and attaches itself to the shell's focus controller so Ctrl+F and Escape
// reach it.
class DesktopSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Ms kPause{300};

    DesktopSearchBar(ProviderContainer& container, SearchFocusController* controller, QWidget* parent = nullptr);
    ~DesktopSearchBar() override;

    // Moves the attachment from the current controller to `controller`.
    void setController(SearchFocusController* controller);
    QLineEdit* field() const { return field_; }

private:
    void onTextChanged(const QString& text);

    ProviderContainer& container_;
    QPointer<SearchFocusController> controller_;
    QLineEdit* field_;
    ClockTimer pause_;
};

// The bar at the top of a list column of the shell: the title, the search
// field with its result panel (over `page`), and one button at the end.
// Object names begin with `name`: "<name>AppBar", "<name>Title",
// "<name>AddButton".
struct ListColumnAppBar {
    static constexpr int kHeight = 56;

    QWidget* bar = nullptr;
    DesktopSearchBar* search = nullptr;
    SearchOverlayHost* overlay = nullptr;
    QToolButton* button = nullptr;

    // `panelOnlyWithHits`: the panel shows only while the search has hits.
    static ListColumnAppBar build(ProviderContainer& container, SearchFocusController* controller, QWidget* page,
                                  const QString& name, const QString& title, const QString& buttonTip,
                                  const QIcon& buttonIcon, bool panelOnlyWithHits);
};

}  // namespace velora
