/*
 * Writes each message to a C stream with a level letter and the local time, through one shared
 * logger that is created on first use and enabled unless VELORA_RELEASE is defined.
 */
#include "platform/logging/log_util.h"

#include <QDateTime>

namespace velora {

namespace {
const char* levelTag(Logger::Level level) {
    switch (level) {
    case Logger::Level::Debug: return "D";
    case Logger::Level::Info: return "I";
    case Logger::Level::Warning: return "W";
    case Logger::Level::Error: return "E";
    case Logger::Level::Fatal: return "F";
    }
    return "?";
}
}  // namespace

void Logger::write(Level level, const QString& message) const {
    if (!enabled_ || !out_) return;
    const QByteArray time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    // Multi-line messages keep their shape: every following line is indented.
    QByteArray body = message.toUtf8();
    // "a\nb" is printed with b on its own line behind four spaces.
    body.replace("\n", "\n    ");
    std::fprintf(out_, "[%s %s] %s\n", levelTag(level), time.constData(), body.constData());
    // Flushed per message, so that a crash does not lose lines still in the buffer.
    std::fflush(out_);
}

bool Log::isDebugBuild() {
#ifdef VELORA_RELEASE
    return false;
#else
    return true;
#endif
}

const Logger& Log::instance() {
    static const Logger logger(isDebugBuild(), stdout);
    return logger;
}

}  // namespace velora
