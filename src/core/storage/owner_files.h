#pragma once

#include <QByteArray>
#include <QString>

namespace velora {

// The bytes a text is hashed as where its digest names a file: its UTF-8
// form when it is well-formed UTF-16, else a 0xFF byte (which no UTF-8
// holds) and its UTF-16 units in little-endian order. Unlike toUtf8(), which
// writes every unpaired surrogate as "?", two texts that differ never give
// the same bytes.
QByteArray digestInput(const QString& text);
// The SHA-256 of digestInput(text) (32 bytes): what stands for a text of
// any length where it is kept as a key.
QByteArray textSha256(const QString& text);
// The first 32 hex digits of textSha256(text).
QString textDigest(const QString& text);

// Creates `path` with its parents and leaves it to the owner alone (0700),
// also when it was there with wider modes.
bool makeOwnerOnlyDir(const QString& path);

}  // namespace velora
