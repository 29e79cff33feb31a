#pragma once

#include <QCoroTask>

namespace velora {

class Engine;
class MyApp;

// Registers the start-up of every window kind with the multi-window hub: the
// main window's entry and the entries of the settings, media-preview and
// image-editor windows. Prepares what every engine shares first (key-value
// store, screen information) and registers the feature routes. Call once,
// before the main window is created.
void installAppEntry();

// The main window's start-up: sign-in size and look, media cache and local
// notifications, the root application under its state container, the first
// frame, "removeSplash" (any failure ignored), then shown and focused.
QCoro::Task<bool> startMainWindow(Engine* engine);

// A secondary window's start-up from its creation arguments; false when an
// argument has the wrong type.
QCoro::Task<bool> startSecondaryWindow(Engine* engine);

// The main window's root application, once started.
MyApp* mainApp();

}  // namespace velora
