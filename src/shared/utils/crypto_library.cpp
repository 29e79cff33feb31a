#include "shared/utils/crypto_library.h"

#include "platform/logging/log_util.h"

#include <QString>

#include <dlfcn.h>

static_assert(OPENSSL_VERSION_MAJOR == 3, "the library is loaded by its OpenSSL 3 name");

namespace velora {

namespace {
constexpr const char* kLibraryName = "libcrypto.so.3";

// Loads the library by its fixed name from the system's library folders, and
// every function the client calls; nullptr when anything is missing.
const CryptoLibrary* load() {
    void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        Log::e(QStringLiteral("[Crypto] cannot load ") + QString::fromLatin1(kLibraryName) + QStringLiteral(": ") +
               QString::fromLocal8Bit(why ? why : "unknown error"));
        return nullptr;
    }
    static CryptoLibrary library;
    bool complete = true;
#define VELORA_CRYPTO_RESOLVE(name)                                                                      \
    library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                          \
    if (!library.name) {                                                                                 \
        Log::e(QStringLiteral("[Crypto] the library lacks ") + QString::fromLatin1(#name));               \
        complete = false;                                                                                \
    }
    VELORA_CRYPTO_FUNCTIONS(VELORA_CRYPTO_RESOLVE)
#undef VELORA_CRYPTO_RESOLVE
    // The handle stays open for the life of the process.
    return complete ? &library : nullptr;
}
}  // namespace

const CryptoLibrary* CryptoLibrary::get() {
    static const CryptoLibrary* const loaded = load();
    return loaded;
}

}  // namespace velora
