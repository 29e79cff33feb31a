#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace velora {

// The installer hand-off of another desktop platform. Here it only tells the
// user so, and installs nothing.
class WindowsUpdateUtil {
public:
    // Shows "Windows 更新仅支持桌面 Windows 端" while `context` lives.
    static QCoro::Task<> checkAndPrompt(QWidget* context);

    // The entry of the window method "installUpdate". Installs nothing on this
    // platform and never runs `prepare` (which would sign the user out for an
    // install that cannot happen); answers the error text.
    static std::optional<QString> installDownloadedPackage(const QString& packagePath, std::function<void()> prepare);
};

}  // namespace velora
