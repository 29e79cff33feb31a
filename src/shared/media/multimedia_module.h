#pragma once

namespace velora {

// The players and the frame grabber built on Qt Multimedia live in a module of
// their own, beside the application library, loaded by the first sound, video
// or cover that needs it: Qt Multimedia and the audio libraries behind it
// then stay out of the client until something plays. Its functions are C
// functions that return new objects, which the caller owns.
class MultimediaModule {
public:
    // The module's function `name` (loading the module on the first call);
    // nullptr when the module cannot be loaded (logged once) or lacks it.
    static void* resolve(const char* name);

    // The module's file name.
    static constexpr const char* kFileName = "libvelora_multimedia.so";
};

}  // namespace velora
