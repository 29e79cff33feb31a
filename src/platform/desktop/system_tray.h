#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace velora {

// One item of the tray's context menu. A "separator" has no key and is disabled.
struct TrayMenuItem {
    QString key;
    QString type = QStringLiteral("normal");  // "normal" or "separator"
    QString label;
    bool disabled = false;
};

// The tray icon of the process: an icon from an application asset, a
// tool-tip and a context menu of keyed items. Where the desktop shows no tray
// (or the offscreen platform runs) the values are still kept, so the icon
// appears with them once a tray shows up.
class SystemTray : public QObject {
    Q_OBJECT
public:
    static SystemTray& instance();
    ~SystemTray() override;

    static bool isTrayAvailable();

    // `assetPath` names an application asset such as "assets/images/logo.png".
    // Gives an error text when the asset cannot be loaded (the icon stays).
    std::optional<QString> setIcon(const QString& assetPath);
    // `text` is plain text and shown as it is: the tray on X11 shows it in
    // the client's own plain tool-tip, and a StatusNotifierItem host gets it
    // as the tool-tip's title, which is plain text.
    std::optional<QString> setToolTip(const QString& text);
    std::optional<QString> setContextMenu(const QList<TrayMenuItem>& items);

    QString iconAsset() const { return iconAsset_; }
    // The tool-tip as handed to the tray (markup).
    QString toolTip() const;
    QList<TrayMenuItem> menuItems() const { return items_; }
    QMenu* menu() const { return menu_.get(); }

    // The resource path of an application asset.
    static QString resourcePath(const QString& assetPath);

Q_SIGNALS:
    void menuItemClicked(const QString& key);

private:
    SystemTray();
    QSystemTrayIcon* icon();

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    QHash<QString, QIcon> icons_;  // loaded once: flashing switches every 500 ms
    QString iconAsset_;
    QList<TrayMenuItem> items_;
};

}  // namespace velora
