#pragma once

class QWidget;

// The client's start, once the launcher has shown the first window and loaded
// the client's libraries: the single-instance check, the main window in the
// place and shape of `firstWindow` (the launcher's splash, closed once the main
// window has drawn its own) and the event loop. Returns the process's exit code.
extern "C" int velora_host_main(QWidget* firstWindow);
