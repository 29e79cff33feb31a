#include "platform/desktop/system_tray.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace velora {

namespace {

// The sizes a tray draws its icons at (up to twice 32 px on a dense screen).
constexpr int kTraySizes[] = {16, 22, 24, 32, 48, 64};

// The picture at `path` at the tray's sizes alone: the assets are drawn much
// larger (a 256 px picture would keep 256 KB for a 22 px icon).
QIcon trayIcon(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    QIcon icon;
    for (const int side : kTraySizes) {
        const QImage scaled = image.width() > side || image.height() > side
                                  ? image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : image;
        icon.addPixmap(QPixmap::fromImage(scaled));
        if (scaled.size() == image.size()) break;  // no larger sizes to offer than the picture itself
    }
    return icon;
}

}  // namespace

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
        const QIcon loaded = trayIcon(path);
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
