#pragma once

// Start-up of the screenshot tools (programs that are not tests and run
// outside the test main).

#include <QDir>
#include <QProcess>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velora::test {

// A private set of user folders, so the run leaves nothing in the real ones.
inline void usePrivateFolders() {
    std::string pattern = "/tmp/velora-shots-XXXXXX";
    if (char* dir = mkdtemp(pattern.data())) {
        const std::string root(dir);
        for (const char* sub : {"data", "config", "cache", "runtime"}) mkdir((root + "/" + sub).c_str(), 0700);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    }
}

// The output folder the command line names, created; none (after a usage
// line on stderr) when it names none.
inline std::optional<QString> outputFolder(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <out-dir>\n", argv[0]);
        return std::nullopt;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    return outDir;
}

// Saves the whole display as <outDir>/<name>.png (ImageMagick's import) and
// says on stdout whether it worked.
inline bool grabScreen(const QString& outDir, const QString& name) {
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    const bool ok = import.waitForFinished(20000) && import.exitCode() == 0;
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    std::fflush(stdout);
    return ok;
}

// Saves a picture of `widget` (a QWidget, kept generic so that this header
// needs no widgets module) as `file` and says on stdout whether it worked.
template <typename Widget>
bool saveGrab(Widget& widget, const QString& file) {
    const bool ok = widget.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

}  // namespace velora::test
