/*
 * Finds an installed screenshot program and runs it as a child process, with the coroutine waiting
 * for its end without blocking the event loop.
 */
#include "app/root/screenshot_action.h"

#include "platform/logging/log_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <QCoroProcess>

#include <memory>

namespace velora {

std::optional<ScreenshotTool> findScreenshotTool() {
    static const ScreenshotTool candidates[] = {
        {QStringLiteral("gnome-screenshot"), {QStringLiteral("-a"), QStringLiteral("-c")}},
        {QStringLiteral("spectacle"), {QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("-c")}},
        {QStringLiteral("xfce4-screenshooter"), {QStringLiteral("-r"), QStringLiteral("-c")}},
        {QStringLiteral("flameshot"), {QStringLiteral("gui"), QStringLiteral("-c")}},
    };
    // List order is preference: with both spectacle and flameshot installed, spectacle is taken.
    // The result carries the full path found, not the bare name.
    for (const ScreenshotTool& tool : candidates) {
        const QString path = QStandardPaths::findExecutable(tool.program);
        if (!path.isEmpty()) return ScreenshotTool{path, tool.arguments};
    }
    return std::nullopt;
}

QCoro::Task<> takeInteractiveScreenshot() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString());
    const auto tool = findScreenshotTool();
    if (!tool) {
        Log::w(QStringLiteral("截图失败: 没有可用的截图工具"));
        co_return;
    }
    // Owned by the coroutine, so the process object lives through both waits and goes on every way
    // out.
    auto process = std::make_unique<QProcess>();
    process->setProgram(tool->program);
    process->setArguments(tool->arguments);
    const bool started = co_await qCoro(*process).start();
    if (!started) {
        Log::w(QStringLiteral("截图失败: ") + process->errorString());
        co_return;
    }
    // Waits at most 10 minutes (600000 ms). A tool still running then is killed when its QProcess
    // is destroyed. A non-zero exit code is not logged, since it still counts as a normal exit.
    const bool finished = co_await qCoro(*process).waitForFinished(10 * 60 * 1000);
    if (!finished || process->exitStatus() != QProcess::NormalExit)
        Log::w(QStringLiteral("截图失败: ") + process->errorString());
}

}  // namespace velora
