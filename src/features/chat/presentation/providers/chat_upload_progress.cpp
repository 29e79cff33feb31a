#include "features/chat/presentation/providers/chat_upload_progress.h"

namespace velora {

void ChatUploadProgress::updateProgress(const QString& msgID, int percent) {
    ChatUploadProgressState next = state();
    next.insert(msgID, percent);
    setState(std::move(next));
}

void ChatUploadProgress::removeProgress(const QString& msgID) {
    ChatUploadProgressState next = state();
    next.remove(msgID);
    setState(std::move(next));
}

}  // namespace velora
