/*
 * Allocates uninitialised pictures and, on Linux, backs the large ones with memory aligned for
 * huge pages.
 */
#include "shared/widgets/image_editor/pixel_bands.h"

#include <QPixelFormat>

#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace velora::pixel_bands {

QImage blankImage(QSize size, QImage::Format format) {
#ifdef Q_OS_LINUX
    constexpr qsizetype kHugePage = qsizetype(1) << 21;
    const int depth = int(QImage::toPixelFormat(format).bitsPerPixel());
    if (!size.isEmpty() && depth > 0 && format != QImage::Format_Invalid) {
        // Rows are padded to whole 32-bit words: 5 pixels of 24 bits make 120 bits, and (120 + 31)
        // / 32 * 4 gives 16 bytes.
        const qsizetype bytesPerLine = (qsizetype(size.width()) * depth + 31) / 32 * 4;
        const qsizetype bytes = bytesPerLine * size.height();
        if (bytes >= 4 * kHugePage) {
            // aligned_alloc() wants a size that is a multiple of the alignment.
            const qsizetype rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            if (void* data = std::aligned_alloc(size_t(kHugePage), size_t(rounded))) {
                madvise(data, size_t(rounded), MADV_HUGEPAGE);
                // The picture owns the block: std::free runs when its last copy goes.
                return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, format, std::free,
                              data);
            }
        }
    }
#endif
    return QImage(size, format);
}

}  // namespace velora::pixel_bands
