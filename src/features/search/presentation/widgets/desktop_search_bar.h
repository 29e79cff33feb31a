#pragma once

#include "platform/clock/clock.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace velora {

class ProviderContainer;
class SearchFocusController;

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

}  // namespace velora
