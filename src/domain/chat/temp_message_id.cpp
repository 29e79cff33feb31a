/*
 * Builds ids for optimistic messages and keeps each one in a process-wide set, so that the later
 * check is a lookup and not a test of the id's form. Both functions reach that set under the same
 * lock. Nothing here removes an id, so the set grows with each send.
 */
#include "domain/chat/temp_message_id.h"

#include "platform/clock/clock.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

namespace velora {

namespace {
// The other prefixes must begin with this text too, or isTempMessageId would turn their ids away
// before looking in the set.
const QLatin1String kPrefix("temp_");

// The ids issued so far, one for each optimistic send of the session.
struct Issued {
    QMutex lock;
    qint64 counter = 0;
    QSet<QString> ids;
};

Issued& issued() {
    static Issued s;
    return s;
}

QLatin1String prefixOf(TempMessageKind kind) {
    switch (kind) {
    case TempMessageKind::image: return QLatin1String("temp_img_");
    case TempMessageKind::file: return QLatin1String("temp_file_");
    case TempMessageKind::richText: return QLatin1String("temp_rich_");
    case TempMessageKind::plain: break;
    }
    return kPrefix;
}
}  // namespace

QString nextTempMessageId(TempMessageKind kind) {
    const QString random = QString::number(QRandomGenerator::system()->generate64(), 16);
    Issued& s = issued();
    const QMutexLocker locked(&s.lock);
    const QString id = prefixOf(kind) + QString::number(Clock::instance().nowMs()) + QLatin1Char('_') +
                       QString::number(s.counter++) + QLatin1Char('_') + random;
    s.ids.insert(id);
    return id;
}

bool isTempMessageId(const QString& msgId) {
    if (!msgId.startsWith(kPrefix)) return false;  // the common case, without the lock
    Issued& s = issued();
    const QMutexLocker locked(&s.lock);
    return s.ids.contains(msgId);
}

}  // namespace velora
