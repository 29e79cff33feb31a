#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QMap>
#include <QString>

namespace velora {

// Upload percentage per message of one conversation: 0 before the
// placeholder is sent, -1 once it is sent, 0 to 99 while uploading, 100 done.
using ChatUploadProgressState = QMap<QString, int>;

class ChatUploadProgress : public Notifier<ChatUploadProgressState> {
    Q_OBJECT
public:
    explicit ChatUploadProgress(QObject* parent = nullptr) : Notifier<ChatUploadProgressState>({}, parent) {}

    void updateProgress(const QString& msgID, int percent);
    void removeProgress(const QString& msgID);
};

// Lives only while something watches it (the file and video bubbles).
inline const ProviderFamily<ChatUploadProgress> chatUploadProgressProvider{
    QStringLiteral("chatUploadProgressProvider"),
    [](ProviderContainer&, const QString&) { return new ChatUploadProgress; },
    ProviderOptions{.keepAlive = false, .resetOnSignOut = false}};

}  // namespace velora
