#pragma once

#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>

namespace velora {

// Deletes the application's own objects that hold network clients (the API
// client, the image cache, the download clients, the client of a request of
// its own: each is the application object's child, or its child's) while the
// application still stands: their replies go with them, and each client's
// network thread, with its idle connections, is stopped before this returns.
// Left to the application's own end (its children go after its own end ran),
// a network thread that a last request or an idle connection kept running
// would meet an application already gone.
inline void endNetworkClients(QCoreApplication& app) {
    QList<QPointer<QObject>> owners;
    for (QObject* child : app.children())
        if (qobject_cast<QNetworkAccessManager*>(child) ||
            child->findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly))
            owners << child;
    for (const QPointer<QObject>& owner : owners) delete owner.data();
}

}  // namespace velora
