#include "features/chat/presentation/widgets/preview_views/preview_player.h"

#include "shared/media/multimedia_module.h"

namespace velora {

std::unique_ptr<PreviewPlayer> createMediaPreviewPlayer() {
    // From the multimedia module, loaded by the first video shown.
    using Make = PreviewPlayer* (*)();
    const auto make = reinterpret_cast<Make>(MultimediaModule::resolve("veloraMakePreviewPlayer"));
    return std::unique_ptr<PreviewPlayer>(make ? make() : nullptr);
}

}  // namespace velora
