#include "shared/media/multimedia_module.h"

#include "platform/logging/log_util.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

namespace velora {

namespace {
// The module is looked for only beside the file that holds this code (the
// client's library), never on a path taken from the environment.
QByteArray modulePath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || !info.dli_fname) return {};
    const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(MultimediaModule::kFileName));
}

void* load() {
    const QByteArray path = modulePath();
    if (path.isEmpty()) return nullptr;
    // Its symbols resolve against the client's library already loaded.
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        Log::w(QStringLiteral("[Media] no multimedia module: ") + QString::fromLocal8Bit(why ? why : path.constData()));
    }
    return handle;  // stays loaded for the life of the process
}
}  // namespace

void* MultimediaModule::resolve(const char* name) {
    static void* const handle = load();
    return handle ? ::dlsym(handle, name) : nullptr;
}

}  // namespace velora
