#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace velora {

// Completes on a later turn of the UI event loop, never inside the call.
QCoro::Task<> nextUiTurn();

// Completes once the window has drawn one more frame (at once after a turn
// when the window is hidden or gone).
QCoro::Task<> nextFrame(QPointer<QWidget> window);

}  // namespace velora
