/*
 * Keeps a list of chords with their handlers and mirrors it onto the grabber. Each entry records
 * whether its grab is held, which lets pause() and resume() release and retake grabs without
 * losing registrations. A press travels from the grabber through onPressed() to the handler of the
 * matching entry.
 */
#include "platform/desktop/global_hotkeys.h"

#include "platform/desktop/x11_hotkey_grabber.h"
#include "platform/logging/log_util.h"

namespace velora {

GlobalHotKeys::GlobalHotKeys(std::unique_ptr<HotKeyGrabber> grabber) : grabber_(std::move(grabber)) {
    if (grabber_) grabber_->setPressedHandler([this](const KeyChord& chord) { onPressed(chord); });
}

GlobalHotKeys::~GlobalHotKeys() {
    // The handler captures this, so it is taken out before the members are destroyed.
    if (grabber_) grabber_->setPressedHandler(nullptr);
}

GlobalHotKeys& GlobalHotKeys::instance() {
    static GlobalHotKeys hotKeys(std::make_unique<X11HotKeyGrabber>());
    return hotKeys;
}

std::optional<QString> GlobalHotKeys::registerHotKey(const KeyChord& chord, std::function<void()> handler) {
    if (!grabber_) return QStringLiteral("global hot keys are not available");
    for (const Entry& e : entries_) {
        if (e.chord == chord) return QStringLiteral("the chord is registered already: ") + describeChord(chord);
    }
    // While paused the entry is stored without a grab, and resume() takes it. Otherwise a refused
    // grab returns before the entry is stored.
    Entry entry{chord, std::move(handler), false};
    if (!paused_) {
        if (auto error = grabber_->grab(chord)) return error;
        entry.grabbed = true;
    }
    entries_.push_back(std::move(entry));
    return std::nullopt;
}

void GlobalHotKeys::unregisterAll() {
    for (const Entry& e : entries_) {
        if (e.grabbed && grabber_) grabber_->release(e.chord);
    }
    entries_.clear();
}

void GlobalHotKeys::pause() {
    paused_ = true;
    for (Entry& e : entries_) {
        if (!e.grabbed) continue;
        // Needs no null check: without a grabber registerHotKey() refuses, so there are no
        // entries.
        grabber_->release(e.chord);
        e.grabbed = false;
    }
}

QStringList GlobalHotKeys::resume() {
    paused_ = false;
    QStringList errors;
    for (Entry& e : entries_) {
        // Skipping held grabs makes a repeated resume() harmless; only those missing are tried.
        if (e.grabbed) continue;
        if (auto error = grabber_->grab(e.chord)) {
            Log::w(QStringLiteral("全局快捷键恢复失败 ") + describeChord(e.chord) + QStringLiteral(": ") + *error);
            errors.append(*error);
        } else {
            e.grabbed = true;
        }
    }
    return errors;
}

std::vector<KeyChord> GlobalHotKeys::registeredChords() const {
    std::vector<KeyChord> chords;
    for (const Entry& e : entries_) chords.push_back(e.chord);
    return chords;
}

void GlobalHotKeys::onPressed(const KeyChord& chord) {
    // Drops a press that is still delivered after pause() released the grabs.
    if (paused_) return;
    for (const Entry& e : entries_) {
        if (e.chord == chord && e.grabbed) {
            // The handler may re-register (and so replace) the entries.
            const std::function<void()> handler = e.handler;
            if (handler) handler();
            return;
        }
    }
}

// Modifiers come in a fixed order, whatever the flags' values: modifiers 9 with usage 0x70004
// gives "Control+Super+0x70004".
QString describeChord(const KeyChord& chord) {
    QStringList parts;
    if (chord.modifiers & KeyChord::Control) parts << QStringLiteral("Control");
    if (chord.modifiers & KeyChord::Alt) parts << QStringLiteral("Alt");
    if (chord.modifiers & KeyChord::Shift) parts << QStringLiteral("Shift");
    if (chord.modifiers & KeyChord::Super) parts << QStringLiteral("Super");
    parts << QStringLiteral("0x") + QString::number(chord.usageCode, 16);
    return parts.join(QLatin1Char('+'));
}

}  // namespace velora
