#pragma once

#include <QByteArray>

namespace velora::devserver {

// How a GET with an optional Range header is answered for a body of `size`.
struct RangeAnswer {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    qint64 first = 0;  // inclusive, for Partial
    qint64 last = 0;   // inclusive, for Partial
};

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range. A header that is absent,
// malformed, of another unit or asks for several ranges is ignored (the whole
// body is sent); a range that starts at or after the end is unsatisfiable.
RangeAnswer resolveRange(const QByteArray& rangeHeader, qint64 size);

}  // namespace velora::devserver
