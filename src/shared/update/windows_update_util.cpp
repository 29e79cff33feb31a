/*
 * Answers both update calls with a fixed refusal: the check shows a toast, and the install request
 * returns an error text without touching the package.
 */
#include "shared/update/windows_update_util.h"

#include "platform/logging/log_util.h"
#include "shared/utils/toast_utils.h"

#include <QPointer>
#include <QWidget>

namespace velora {

// Nothing is awaited, so context needs no guard against deletion.
QCoro::Task<> WindowsUpdateUtil::checkAndPrompt(QWidget* context) {
    if (context) ToastUtils::showCenterToast(context, QStringLiteral("Windows 更新仅支持桌面 Windows 端"));
    co_return;
}

// Both paths return an error text, and prepare is not run on either.
std::optional<QString> WindowsUpdateUtil::installDownloadedPackage(const QString& packagePath,
                                                                   std::function<void()> prepare) {
    Q_UNUSED(prepare);
    if (packagePath.trimmed().isEmpty()) return QStringLiteral("downloaded update package is empty");
    Log::w(QStringLiteral("[WindowsUpdate] installing update packages is not supported on this platform"));
    return QStringLiteral("installing update packages is not supported on this platform");
}

}  // namespace velora
