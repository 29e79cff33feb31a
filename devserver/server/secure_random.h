#pragma once

#include <QByteArray>
#include <QString>

namespace velora::devserver {

// Bytes from the system's cryptographic generator; empty when it fails.
QByteArray secureRandomBytes(int count);
// `count` random bytes as lower-case hexadecimal text; empty when it fails.
QString secureRandomHex(int count);

}  // namespace velora::devserver
