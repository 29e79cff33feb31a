#pragma once

#include "shared/widgets/dialogs/window_card.h"

namespace velora {

// A modal card drawn over the whole window of the account pages: the window
// is dimmed, taps outside the card do nothing, and the card stays centred as
// the window resizes. It answers once through finished(): with the value of
// finish(), or false when it goes away unanswered (its window closed, or the
// page it was opened from left).
class AuthModalOverlay : public WindowCard {
    Q_OBJECT
protected:
    // Covers the window of `context`; the card is `cardWidth` wide.
    AuthModalOverlay(QWidget* context, int cardWidth)
        : WindowCard(context, Options{.cardWidth = cardWidth,
                                      .dismissible = false,
                                      .escapeCloses = false,
                                      .radius = 14,
                                      .dimAlpha = 110,
                                      .cardName = QStringLiteral("authDialogCard")}) {}
};

}  // namespace velora
