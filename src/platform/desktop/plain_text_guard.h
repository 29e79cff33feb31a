#pragma once

#include <QString>

class QApplication;

namespace velora {

// Text from other users and from the server reaches labels and tool-tips all
// over the client; Qt would read it as markup whenever it looks like markup.

// `text` as tool-tip markup that shows it exactly as it is. Qt takes a
// tool-tip for rich text when it looks like a tag (or holds "&lt;" on its
// first line): text that escaping changes, or that Qt would take for markup,
// is escaped and wrapped in a span that keeps its line breaks and spaces, so
// that an escaped "&amp;" is read as markup too. Every tool-tip of the client goes
// through here: the tray's, and, through the guard below, every widget's.
QString plainToolTip(const QString& text);

// Installs, once per application, the defaults that keep text plain: a label
// whose owner did not ask for rich text on purpose (Qt::RichText) shows plain
// text, and every widget's tool-tip is shown through plainToolTip().
void installPlainTextGuard(QApplication* app);

}  // namespace velora
