#pragma once

#include <QByteArray>
#include <QString>

namespace velora {

// Replaces the file at `path` with `data` in one step: the bytes go to a new
// file in the same folder (owner read/write only), which is flushed to disk and
// then renamed over the old one. On any failure the old file stays whole and
// false is returned. The folder is created when missing.
bool writeFileAtomically(const QString& path, const QByteArray& data);

}  // namespace velora
