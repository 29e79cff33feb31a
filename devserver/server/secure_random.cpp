/*
 * Draws random bytes from OpenSSL and can give them as hexadecimal text; a count of zero or less
 * has the same empty result as a generator failure.
 */
#include "devserver/server/secure_random.h"

#include <openssl/rand.h>

namespace velora::devserver {

QByteArray secureRandomBytes(int count) {
    QByteArray bytes(count, '\0');
    if (count <= 0 || RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) return {};
    return bytes;
}

QString secureRandomHex(int count) {
    const QByteArray bytes = secureRandomBytes(count);
    return bytes.isEmpty() ? QString() : QString::fromLatin1(bytes.toHex());
}

}  // namespace velora::devserver
