#include "domain/chat/temp_message_id.h"

#include "platform/clock/clock.h"

#include <atomic>

namespace velora {

namespace {
std::atomic<qint64> tempIdCounter{0};

QLatin1String prefixOf(TempMessageKind kind) {
    switch (kind) {
    case TempMessageKind::image: return QLatin1String("temp_img_");
    case TempMessageKind::file: return QLatin1String("temp_file_");
    case TempMessageKind::richText: return QLatin1String("temp_rich_");
    case TempMessageKind::plain: break;
    }
    return QLatin1String("temp_");
}
}  // namespace

QString nextTempMessageId(TempMessageKind kind) {
    const qint64 counter = tempIdCounter.fetch_add(1);
    return prefixOf(kind) + QString::number(Clock::instance().nowMs()) + QLatin1Char('_')
        + QString::number(counter);
}

bool isTempMessageId(const QString& msgId) {
    return msgId.startsWith(QLatin1String("temp_"));
}

QString richTextImageId(const QString& sourceId, int position) {
    return sourceId + QLatin1String("_img_") + QString::number(position);
}

QString richTextVideoId(const QString& sourceId, int position) {
    return sourceId + QLatin1String("_video_") + QString::number(position);
}

}  // namespace velora
