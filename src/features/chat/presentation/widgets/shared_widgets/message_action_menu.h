#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace velora {

// One entry of a message's context menu: its label, a picture (an asset path
// such as "assets/images/profile/menu_copy.svg", or else an icon) and what a
// tap runs. The menu runs the action and closes.
struct MessageActionMenuItem {
    QString label;
    QString iconAsset;  // empty when `icon` is used
    QIcon icon;
    std::function<void()> onTap;
};

}  // namespace velora
