#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <QPointer>

namespace velora {

class ProviderContainer;
class UserStorage;

// The font scale of a window: the stored "font_size", 1.0 when none is
// stored. Every window draws its text with it.
class FontSizeNotifier : public Notifier<double> {
    Q_OBJECT
public:
    static constexpr double kDefaultScale = 1.0;

    // `container`: the window's container, which tells in which window the
    // holder runs. `storage`: the process's store when null.
    explicit FontSizeNotifier(ProviderContainer* container, UserStorage* storage = nullptr, QObject* parent = nullptr);

    // Applies the scale at once, stores it and, outside the main window, sends
    // "setFontSize" to the main window. Failures of the send are ignored.
    QCoro::Task<> setFontSize(double scale);

private:
    UserStorage& storage() const;

    QPointer<ProviderContainer> container_;
    UserStorage* storage_;
};

// One per window; kept for the life of its container.
inline const Provider<FontSizeNotifier> fontSizeProvider{
    QStringLiteral("fontSizeProvider"),
    [](ProviderContainer& container) { return new FontSizeNotifier(&container); }};

}  // namespace velora
