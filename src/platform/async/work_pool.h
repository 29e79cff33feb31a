#pragma once

class QThreadPool;

namespace velora {

// The threads for long work off the UI thread (reading, hashing and
// walking files, image work). Never Qt's global pool: the raster paint
// engine fills and converts large images in parallel on that pool and waits
// for it while the window paints, so work queued there would hold painting
// back. Owned by the application object (or by the process before there is
// one); its threads end with it.
QThreadPool* workPool();

}  // namespace velora
