/*
 * Registers chords as key grabs on the X11 root window and turns matching key presses into handler
 * calls. A grab goes from USB usage to keysym to a keycode of the connected keyboard, and is kept
 * in two maps: by chord for releasing, by keycode and modifiers for looking up events. A socket
 * notifier drives the reading, but grabbing reads too, because waiting for a server reply can move
 * events into xcb's queue without the socket becoming readable again. The connection is opened by
 * the first grab that needs it.
 */
#include "platform/desktop/x11_hotkey_grabber.h"

#include "platform/logging/log_util.h"

#include <QHash>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <vector>

namespace velora {

namespace {
constexpr quint32 kPage = 0x00070000;
constexpr quint32 kFnUsage = 0x00FF0003;
constexpr quint32 kNumLockKeysym = 0xff7f;
constexpr uint8_t kBadAccess = 10;

// Alt and Super are taken to sit on Mod1 and Mod4, the usual X11 layout. Control with Alt gives
// 0x4 | 0x8 = 0xC.
uint16_t xModifiers(unsigned modifiers) {
    uint16_t mask = 0;
    if (modifiers & KeyChord::Control) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & KeyChord::Alt) mask |= XCB_MOD_MASK_1;
    if (modifiers & KeyChord::Shift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & KeyChord::Super) mask |= XCB_MOD_MASK_4;
    return mask;
}
}  // namespace

struct X11HotKeyGrabber::Connection {
    struct Grab {
        xcb_keycode_t keycode = 0;
        uint16_t modifiers = 0;
    };
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    // The modifier bit NumLock is bound to, or 0 when none was found; lockVariants() then covers
    // CapsLock alone.
    uint16_t numLockMask = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    // Chord → what was grabbed for it, and keycode/modifiers back to chords.
    QHash<quint64, Grab> grabs;
    QHash<quint64, KeyChord> byKey;

    // The notifier goes first because it watches the descriptor that xcb_disconnect closes; the
    // symbol table is freed while its connection still exists.
    ~Connection() {
        notifier.reset();
        if (symbols) xcb_key_symbols_free(symbols);
        if (conn) xcb_disconnect(conn);
    }
    // Shifting by 8 leaves the low byte to the modifiers: usage 0x00070004 with modifiers 1 gives
    // 0x7000401.
    static quint64 chordKey(const KeyChord& c) { return (quint64(c.usageCode) << 8) | c.modifiers; }
    static quint64 eventKey(xcb_keycode_t code, uint16_t mods) { return (quint64(code) << 16) | mods; }

    // A keysym can sit on several keys; the first keycode in the list is used. The list is
    // allocated by the library and must be freed here, so the value is copied out before that.
    std::optional<xcb_keycode_t> keycodeFor(quint32 keysym) const {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        if (!codes) return std::nullopt;
        std::optional<xcb_keycode_t> first;
        if (codes[0] != XCB_NO_SYMBOL) first = codes[0];
        std::free(codes);
        return first;
    }

    void findNumLock() {
        const auto numLock = keycodeFor(kNumLockKeysym);
        if (!numLock) return;
        xcb_get_modifier_mapping_reply_t* reply =
            xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr);
        if (!reply) return;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int m = 0; m < 8; ++m) {
            for (int k = 0; k < perModifier; ++k) {
                // The mapping holds eight rows of perModifier keycodes, one row for each modifier
                // bit. With 4 per row, a match at index 17 lies in row 4 and gives the mask 1 << 4
                // = 0x10.
                if (codes[m * perModifier + k] == *numLock) numLockMask = uint16_t(1u << m);
            }
        }
        std::free(reply);
    }

    // The X server compares a grab's modifiers exactly, so a chord needs a grab for each lock
    // state: two without a NumLock bit, four with one. Grabbing and releasing both walk this list
    // and must see the same variants.
    std::vector<uint16_t> lockVariants() const {
        std::vector<uint16_t> v{0, XCB_MOD_MASK_LOCK};
        if (numLockMask) {
            v.push_back(numLockMask);
            v.push_back(uint16_t(numLockMask | XCB_MOD_MASK_LOCK));
        }
        return v;
    }
};

X11HotKeyGrabber::X11HotKeyGrabber(QObject* parent) : QObject(parent) {}

X11HotKeyGrabber::~X11HotKeyGrabber() = default;

std::optional<quint32> X11HotKeyGrabber::keysymForUsage(quint32 usageCode) {
    if ((usageCode & 0xFFFF0000u) != kPage) return std::nullopt;
    const quint32 id = usageCode & 0xFFFFu;
    // Letters and digits have their ASCII code as keysym: usage 0x06 gives 'a' + 2 = 'c'. Zero is
    // handled apart because its usage follows that of 9.
    if (id >= 0x04 && id <= 0x1D) return 'a' + (id - 0x04);
    if (id >= 0x1E && id <= 0x26) return '1' + (id - 0x1E);
    if (id == 0x27) return '0';
    if (id >= 0x3A && id <= 0x45) return 0xffbe + (id - 0x3A);  // F1 … F12
    static const QHash<quint32, quint32> others{
        {0x28, 0xff0d}, {0x29, 0xff1b}, {0x2A, 0xff08}, {0x2B, 0xff09}, {0x2C, 0x0020}, {0x2D, '-'},
        {0x2E, '='},    {0x2F, '['},    {0x30, ']'},    {0x31, '\\'},   {0x33, ';'},    {0x34, '\''},
        {0x35, '`'},    {0x36, ','},    {0x37, '.'},    {0x38, '/'},    {0x4A, 0xff50}, {0x4B, 0xff55},
        {0x4C, 0xffff}, {0x4D, 0xff57}, {0x4E, 0xff56}, {0x4F, 0xff53}, {0x50, 0xff51}, {0x51, 0xff54},
        {0x52, 0xff52}};
    const auto it = others.constFind(id);
    if (it == others.constEnd()) return std::nullopt;
    return *it;
}

bool X11HotKeyGrabber::connect() {
    if (x_) return true;
    // A failed attempt is final for this object: later grabs get the error text without another
    // try.
    if (connectTried_) return false;
    connectTried_ = true;
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->conn = xcb_connect(nullptr, &screenNumber);
    // xcb_connect hands back a connection object even when it fails, so the error check is what
    // decides. On the early returns here and below, the Connection destructor cleans up what was
    // opened.
    if (!x->conn || xcb_connection_has_error(x->conn)) {
        Log::w(QStringLiteral("全局快捷键不可用: 无法连接 X11 显示"));
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->conn));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    x->root = it.data->root;
    x->symbols = xcb_key_symbols_alloc(x->conn);
    if (!x->symbols) return false;
    x->findNumLock();
    x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x->conn), QSocketNotifier::Read);
    QObject::connect(x->notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    // Stored last, so that a non-null x_ means the root window, symbol table and notifier are all
    // in place.
    x_ = std::move(x);
    return true;
}

std::optional<QString> X11HotKeyGrabber::grab(const KeyChord& chord) {
    if (chord.usageCode == kFnUsage) return QStringLiteral("Fn 键不能用于全局快捷键");
    const auto keysym = keysymForUsage(chord.usageCode);
    if (!keysym) return QStringLiteral("不支持的按键");
    if (!connect()) return QStringLiteral("全局快捷键不可用: 没有 X11 显示");
    const quint64 key = Connection::chordKey(chord);
    // Grabbing a chord that is already held succeeds without asking the server again.
    if (x_->grabs.contains(key)) return std::nullopt;
    const auto keycode = x_->keycodeFor(*keysym);
    if (!keycode) return QStringLiteral("键盘上没有这个按键");
    const uint16_t mods = xModifiers(chord.modifiers);
    std::vector<uint16_t> taken;
    std::optional<QString> refused;
    for (uint16_t extra : x_->lockVariants()) {
        // The checked form waits for the server's answer, so a conflict is known here and does not
        // turn up later among the events.
        xcb_void_cookie_t cookie = xcb_grab_key_checked(x_->conn, 1, x_->root, uint16_t(mods | extra), *keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(x_->conn, cookie)) {
            refused = error->error_code == kBadAccess ? QStringLiteral("该快捷键已被其他程序占用")
                                                      : QStringLiteral("X11 拒绝了按键抓取 (错误 %1)").arg(error->error_code);
            std::free(error);
            break;
        }
        taken.push_back(extra);
    }
    // Either every variant is held or none: if the third is refused, the first two are given back,
    // otherwise the chord would work under some lock states and not others. The flush sends the
    // queued ungrab requests.
    if (refused) {
        for (uint16_t extra : taken) xcb_ungrab_key(x_->conn, *keycode, x_->root, uint16_t(mods | extra));
        xcb_flush(x_->conn);
        readEvents();
        return refused;
    }
    x_->grabs.insert(key, Connection::Grab{*keycode, mods});
    // Keyed without the lock bits, because readEvents() strips them before its lookup.
    x_->byKey.insert(Connection::eventKey(*keycode, mods), chord);
    readEvents();  // events read while waiting for the checks
    return std::nullopt;
}

void X11HotKeyGrabber::release(const KeyChord& chord) {
    if (!x_) return;
    const quint64 key = Connection::chordKey(chord);
    const auto it = x_->grabs.constFind(key);
    if (it == x_->grabs.constEnd()) return;
    const Connection::Grab grab = *it;
    for (uint16_t extra : x_->lockVariants())
        xcb_ungrab_key(x_->conn, grab.keycode, x_->root, uint16_t(grab.modifiers | extra));
    xcb_flush(x_->conn);
    x_->byKey.remove(Connection::eventKey(grab.keycode, grab.modifiers));
    x_->grabs.remove(key);
}

void X11HotKeyGrabber::readEvents() {
    if (!x_) return;
    std::vector<KeyChord> pressed;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->conn)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            // Lock and mouse-button bits are dropped so that the state equals the key grab()
            // stored: Control with CapsLock on, 0x4 | 0x2 = 0x6, becomes 0x4.
            const uint16_t relevant = press->state & uint16_t(~(x_->numLockMask | XCB_MOD_MASK_LOCK)) &
                                      uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT |
                                               XCB_MOD_MASK_4);
            const auto it = x_->byKey.constFind(Connection::eventKey(press->detail, relevant));
            if (it != x_->byKey.constEnd()) pressed.push_back(*it);
        }
        std::free(event);
    }
    if (xcb_connection_has_error(x_->conn)) {
        Log::w(QStringLiteral("全局快捷键: X11 连接已断开"));
        // A closed connection can leave its descriptor readable, and an enabled notifier would
        // then keep firing.
        x_->notifier->setEnabled(false);
    }
    // Handlers run after reading: they may grab or release.
    for (const KeyChord& chord : pressed) {
        if (handler_) handler_(chord);
    }
}

}  // namespace velora
