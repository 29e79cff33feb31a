#pragma once

#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>

namespace velora {

// Deletes the application's own objects that hold network clients (the API
// client, the image cache, the download client) while the application still
// stands. Left to the application's own end, a network thread that a last
// request was starting would meet an application already gone.
inline void endNetworkClients(QCoreApplication& app) {
    QList<QPointer<QObject>> owners;
    for (QObject* child : app.children())
        if (qobject_cast<QNetworkAccessManager*>(child) ||
            child->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly))
            owners << child;
    for (const QPointer<QObject>& owner : owners) delete owner.data();
}

}  // namespace velora
