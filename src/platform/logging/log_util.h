#pragma once

#include <QString>

#include <cstdio>

namespace velora {

// The logger of one engine: console only, and only in a debug build.
// Messages never carry a password, digest, token, user signature or push key;
// callers name the key or the length instead.
class Logger {
public:
    enum class Level { Debug, Info, Warning, Error, Fatal };

    Logger(bool debugBuild, std::FILE* out) : enabled_(debugBuild), out_(out) {}
    void write(Level level, const QString& message) const;
    bool enabled() const { return enabled_; }

private:
    bool enabled_;
    std::FILE* out_;
};

class Log {
public:
    static const Logger& instance();
    static bool isDebugBuild();

    static void d(const QString& message) { instance().write(Logger::Level::Debug, message); }
    static void i(const QString& message) { instance().write(Logger::Level::Info, message); }
    static void w(const QString& message) { instance().write(Logger::Level::Warning, message); }
    static void e(const QString& message) { instance().write(Logger::Level::Error, message); }
    // Verbose traces (a window's creation arguments and the like). Never aborts.
    static void f(const QString& message) { instance().write(Logger::Level::Fatal, message); }
};

}  // namespace velora
