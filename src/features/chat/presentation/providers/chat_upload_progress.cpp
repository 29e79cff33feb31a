#include "features/chat/presentation/providers/chat_upload_progress.h"

namespace velora {

void ChatUploadProgress::updateProgress(const QString& msgID, int percent) {
    // A fast upload reports many blocks per percent; only a new value redraws.
    const auto it = state().constFind(msgID);
    if (it != state().cend() && *it == percent) return;
    ChatUploadProgressState next = state();
    next.insert(msgID, percent);
    setState(std::move(next));
}

void ChatUploadProgress::removeProgress(const QString& msgID) {
    if (!state().contains(msgID)) return;
    ChatUploadProgressState next = state();
    next.remove(msgID);
    setState(std::move(next));
}

}  // namespace velora
