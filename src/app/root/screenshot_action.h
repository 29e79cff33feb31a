#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace velora {

// The desktop's interactive screenshot tool with arguments that put the
// selection on the clipboard, when one is installed.
struct ScreenshotTool {
    QString program;
    QStringList arguments;
};
std::optional<ScreenshotTool> findScreenshotTool();

// Empties the clipboard's text, then runs the tool and waits for it to end.
// A missing tool or a failed run is logged ("截图失败: " and the reason).
QCoro::Task<> takeInteractiveScreenshot();

}  // namespace velora
