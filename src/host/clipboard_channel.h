#pragma once

#include "host/clipboard_access.h"
#include "platform/windows/method_call.h"

#include <QStringList>

namespace velora {

class Engine;

// The clipboard channel "com.velora/clipboard_image" (methods and argument
// rules in HostClipboard, the application's side). Reads give the local paths
// of the files on the clipboard; a copied bitmap is saved as a new PNG file in
// the private temporary folder, which nobody deletes. Writes replace the
// whole clipboard, and only after their arguments and files passed. Every
// call is answered at once, on the UI thread.
class ClipboardChannel {
public:
    static MethodReply handle(const MethodCall& call, ClipboardAccess& clipboard);
    // Installs the handler on `engine` over the system clipboard.
    static void registerOn(Engine& engine);

    // Whether the file name of `path` has one of the image extensions (any case).
    static bool isImagePath(const QString& path);
    // `paths` as a compact JSON array of texts; "/" and non-ASCII stay as they are.
    static QString jsonArrayText(const QStringList& paths);
};

}  // namespace velora
