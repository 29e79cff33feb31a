#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QImage;

namespace velora {

// The cover of a video the user sends: its first frame as a JPEG of at most
// 300 × 300 pixels in a new private temporary file. By default read through
// Qt Multimedia; tests install a fake.
class VideoThumbnailer {
public:
    static constexpr int maxSide = 300;
    static constexpr int jpegQuality = 90;
    // How long the first frame may take before the video goes without cover.
    static constexpr std::chrono::seconds frameTimeout{10};

    virtual ~VideoThumbnailer() = default;

    // The cover's path; nothing when no backend or no frame is there.
    virtual QCoro::Task<std::optional<QString>> thumbnail(QString videoPath) = 0;

    static VideoThumbnailer& instance();
    // Tests only: installs another thumbnailer (nullptr restores the default).
    static void install(VideoThumbnailer* thumbnailer);

    // Writes `frame`, scaled down to fit 300 × 300, as a JPEG of quality 90
    // to a new file of the private temporary directory; its path.
    static std::optional<QString> writeCover(const QImage& frame);
};

}  // namespace velora
