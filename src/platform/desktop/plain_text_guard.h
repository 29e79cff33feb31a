#pragma once

class QApplication;

namespace velora {

// Text from other users and from the server reaches labels and tool-tips all
// over the client; Qt would read it as markup whenever it looks like markup.
//
// Installs, once per application, the defaults that keep text plain: a label
// whose owner did not ask for rich text on purpose (Qt::RichText) shows plain
// text. The tool-tip's own label is such a label, so every tool-tip (a
// widget's, an item view's, the tray's) shows its text itself: nothing is
// rendered and nothing is added, line breaks and runs of spaces included.
void installPlainTextGuard(QApplication* app);

}  // namespace velora
