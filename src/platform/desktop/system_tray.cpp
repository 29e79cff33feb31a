#include "platform/desktop/system_tray.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>

namespace velora {

SystemTray& SystemTray::instance() {
    static SystemTray* tray = new SystemTray();  // lives as long as the process
    return *tray;
}

SystemTray::SystemTray() = default;
SystemTray::~SystemTray() = default;

bool SystemTray::isTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString SystemTray::resourcePath(const QString& assetPath) { return QStringLiteral(":/") + assetPath; }

QSystemTrayIcon* SystemTray::icon() {
    if (!icon_) icon_ = std::make_unique<QSystemTrayIcon>();
    return icon_.get();
}

std::optional<QString> SystemTray::setIcon(const QString& assetPath) {
    auto cached = icons_.constFind(assetPath);
    if (cached == icons_.constEnd()) {
        const QString path = resourcePath(assetPath);
        if (!QFile::exists(path)) return QStringLiteral("找不到图标资源 ") + assetPath;
        QIcon loaded(path);
        if (loaded.isNull()) return QStringLiteral("无法读取图标资源 ") + assetPath;
        cached = icons_.insert(assetPath, loaded);
    }
    icon()->setIcon(*cached);
    iconAsset_ = assetPath;
    if (isTrayAvailable() && !icon_->isVisible()) icon_->show();
    return std::nullopt;
}

std::optional<QString> SystemTray::setToolTip(const QString& text) {
    icon()->setToolTip(text);
    return std::nullopt;
}

QString SystemTray::toolTip() const { return icon_ ? icon_->toolTip() : QString(); }

std::optional<QString> SystemTray::setContextMenu(const QList<TrayMenuItem>& items) {
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem& item : items) {
        if (item.type == QLatin1String("separator")) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.label);
        action->setEnabled(!item.disabled);
        const QString key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { Q_EMIT menuItemClicked(key); });
    }
    icon()->setContextMenu(menu.get());
    menu_ = std::move(menu);  // the old menu goes only after the icon let go of it
    items_ = items;
    return std::nullopt;
}

}  // namespace velora
