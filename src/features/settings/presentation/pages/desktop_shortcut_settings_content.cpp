/*
 * Draws the shortcut rows and runs the recording of a new hot key inside them. Clicking a row asks
 * the main window to pause its global hot keys, then an editor appears whose recorder turns key
 * events into hot keys for record(), and save() hands the accepted candidate to the notifier. The
 * editing state sits in editing_, candidate_, pending_ and error_; methods change these and call
 * redraw(), which rebuilds the rows from them and the notifier's state instead of patching
 * widgets. A coroutine can outlast the pane, so those that touch members after an await take a
 * CallGuard first and test it on resuming.
 */
#include "features/settings/presentation/pages/desktop_shortcut_settings_content.h"

#include "core/storage/user_storage.h"
#include "shared/preferences/font_size_provider.h"
#include "features/settings/presentation/providers/shortcut_settings_provider.h"
#include "features/settings/presentation/utils/hotkey_display.h"
#include "features/settings/presentation/utils/physical_keys.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/elided_label.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace velora {

namespace {
const QColor kAccent = QColor::fromRgba(0xFF3D8FED);
const QColor kText = QColor(0x33, 0x33, 0x33);
const QColor kGrey = QColor(0x99, 0x99, 0x99);
const QString kConflict = QStringLiteral("与其他快捷键冲突，请重新输入");
const QString kNeedsKey = QStringLiteral("请至少设置一个非修饰键");
const QString kTaken = QStringLiteral("该快捷键已被其他功能占用");
const QString kNeedsLockPassword = QStringLiteral("请先设置锁定密码后再启用此功能");
// Used as a minimum, for shortcut rows and the lock password row alike, so a row can grow. The
// error text sits below this height, not inside it.
constexpr int kRowHeight = 56;

// Key tags and the editor share this, so a chord reads the same in both: the parts "Ctrl" and "K"
// give "Ctrl+K".
QString joined(const QStringList& parts) { return parts.join(QLatin1Char('+')); }

// The style sheet sets fixed colours with no rule for the disabled state, so a caller that
// disables the button has to show that itself, as buildEditor() does with an opacity effect.
QPushButton* smallButton(const QString& text, bool primary, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(26);
    button->setStyleSheet(primary ? QStringLiteral("QPushButton{background:#3D8FED;color:white;border:none;"
                                                   "border-radius:4px;padding:0 10px;font-size:12px;}")
                                  : QStringLiteral("QPushButton{background:white;color:#333333;border:1px solid "
                                                   "#DDDDDD;border-radius:4px;padding:0 10px;font-size:12px;}"));
    return button;
}

// The round "×" beside a key tag.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        setText(QStringLiteral("×"));
    }

protected:
    // QAbstractButton draws nothing of its own, so the disc and the sign are both painted here.
    // The disc is darker while the pointer is over it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? QColor(0xD0, 0xD3, 0xD8) : QColor(0xE5, 0xE6, 0xEB));
        p.drawEllipse(rect());
        p.setPen(QColor(0x66, 0x66, 0x66));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};
}  // namespace

// The slot is created on the first call and shared from then on, so a function stored at start-up
// is the one openLockPasswordDialog() finds later.
LockPasswordDialogSlot& LockPasswordDialogSlot::registered() {
    static LockPasswordDialogSlot slot;
    return slot;
}

// --- HotKeyTag ---

HotKeyTag::HotKeyTag(const QString& text, bool grey, QWidget* parent) : QAbstractButton(parent), grey_(grey) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
    setToolTip(text);
}

QSize HotKeyTag::sizeHint() const {
    // The text's exact advance, rounded up: a pixel short and it would not fit.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    // The 20 extra pixels leave 10 on each side of the centred text. An advance of 41.3 is rounded
    // up to 42 and gives a width of 62.
    return QSize(textWidth + 20, 26);
}

void HotKeyTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xF3, 0xF5));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(grey_ ? kGrey : kText);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- ShortcutKeyRecorder ---

ShortcutKeyRecorder::ShortcutKeyRecorder(HotKeyScope scope, QString identifier, QWidget* parent)
    : QWidget(parent), scope_(scope), identifier_(std::move(identifier)) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(1);
}

// Keys are taken in event() rather than keyPressEvent() because QWidget::event() would use Tab and
// Shift+Tab to move the focus before a key handler saw them. Accepting ShortcutOverride tells Qt
// to deliver the chord as a normal key press instead of triggering a matching shortcut in the
// window.
bool ShortcutKeyRecorder::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease: event->accept(); return true;
    case QEvent::KeyPress: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        keyEvent->accept();
        const std::optional<PhysicalKey> key = physical_keys::keyOf(*keyEvent);
        if (!key) return true;
        QList<HotKeyModifier> modifiers = physical_keys::heldModifiers(*keyEvent);
        // A modifier key can be reported as held during its own press. Removing it means Shift
        // followed by Ctrl yields the key Ctrl with Shift as its modifier, not Ctrl with both.
        if (const auto own = HotKeyDisplay::modifierForKey(*key)) modifiers.removeAll(*own);
        // The connected record() redraws and so discards this recorder while its event is still
        // being handled. That works because redraw() uses deleteLater(): the object still exists
        // when the signal returns.
        Q_EMIT recorded(HotKey{*key, modifiers, scope_, identifier_});
        return true;
    }
    default: return QWidget::event(event);
    }
}

// --- DesktopShortcutSettingsContent ---

DesktopShortcutSettingsContent::DesktopShortcutSettingsContent(ProviderContainer* container, UserStorage* storage,
                                                               QWidget* parent)
    : QWidget(parent), container_(container), storage_(storage) {
    setObjectName(QStringLiteral("shortcutSettingsPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("shortcutCard"));
    card->setStyleSheet(QStringLiteral("#shortcutCard{background:white;border-radius:10px;}"));
    // Holds one child, the rows_ widget, which redraw() replaces as a whole. The card around it
    // and the reset button below stay in place.
    rowsLayout_ = new QVBoxLayout(card);
    rowsLayout_->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(card);
    layout->addSpacing(25);

    reset_ = new QPushButton(QStringLiteral("恢复默认设置"), this);
    reset_->setObjectName(QStringLiteral("shortcutResetButton"));
    reset_->setCursor(Qt::PointingHandCursor);
    reset_->setFixedHeight(36);
    reset_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#3D8FED;border:1px solid #3D8FED;"
                                         "border-radius:6px;padding:0 20px;font-size:14px;}"));
    connect(reset_, &QPushButton::clicked, this, [this] {
        // No redraw is requested here: the watch on shortcutSettingsProvider below redraws when
        // the notifier reports a change.
        if (auto* n = notifier()) n->resetToDefault();
    });
    layout->addWidget(reset_, 0, Qt::AlignHCenter);
    layout->addStretch();

    if (container) {
        container->watch(shortcutSettingsProvider, this, [this](ShortcutSettingsNotifier*) { redraw(); });
        container->watch(fontSizeProvider, this, [this](FontSizeNotifier* n) { labels_.apply(n->state()); });
        // The current font size is applied before the first redraw adds any label; the watch above
        // handles later changes.
        labels_.apply(container->read(fontSizeProvider)->state());
    }
    redraw();
}

DesktopShortcutSettingsContent::~DesktopShortcutSettingsContent() {
    // The pause must not outlive the pane: one resume, not awaited.
    const bool pausedOrPausing = sending_ ? *sending_ : paused_;
    if (!pausedOrPausing) return;
    paused_ = false;
    const auto mainId = DesktopWindowManager::instance().mainWindowId();
    if (!mainId) return;
    // A destructor cannot suspend, so the task is dropped. A QCoro task starts running when it is
    // called and continues after its handle is destroyed, so the request still goes out.
    auto sending = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("resumeGlobalHotkeys"));
    Q_UNUSED(sending);
}

// Null when there was no container or it has been destroyed, which the QPointer detects. Callers
// test the result each time, and fetch it again after an await rather than keep it.
ShortcutSettingsNotifier* DesktopShortcutSettingsContent::notifier() const {
    return container_ ? container_->read(shortcutSettingsProvider) : nullptr;
}

UserStorage& DesktopShortcutSettingsContent::storage() const {
    return storage_ ? *storage_ : UserStorage::instance();
}

// Without a signed-in user, or with an empty user id, the password counts as not set and the
// storage is not asked about it.
bool DesktopShortcutSettingsContent::lockPasswordSet() const {
    const std::optional<QString> userId = storage().getCurrentUserId();
    return userId && !userId->isEmpty() && storage().hasLockPasswordForUser(*userId);
}

// The lookups return null for a row that has no such widget in the current drawing. A row being
// edited has neither a tag nor a set button, but keeps its clear button if it has a hot key. The
// pointers hold only until the next redraw().
HotKeyTag* DesktopShortcutSettingsContent::keyTag(ShortcutType type) const { return tags_.value(int(type)); }
QAbstractButton* DesktopShortcutSettingsContent::clearButton(ShortcutType type) const {
    return clears_.value(int(type));
}
QPushButton* DesktopShortcutSettingsContent::setButton(ShortcutType type) const { return sets_.value(int(type)); }

// Keeps at most one request on its way, with sending_ holding the newest wish. Example: a pause is
// running and a resume is asked for. The second call stores false and returns at once; when the
// pause succeeds, paused_ becomes true, wanted is false, and the loop sends the resume. A caller
// that awaits this may therefore continue before its own wish has been delivered.
QCoro::Task<> DesktopShortcutSettingsContent::setHotKeysPaused(bool paused) {
    // One request at a time; a later wish is sent when the running one ends.
    if (sending_) {
        sending_ = paused;
        co_return;
    }
    const CallGuard guard(this);
    std::optional<bool> wanted = paused;
    // Ends as soon as the wish matches the delivered state, so asking for the present state sends
    // nothing.
    while (wanted && *wanted != paused_) {
        const auto mainId = DesktopWindowManager::instance().mainWindowId();
        if (!mainId) co_return;
        const bool target = *wanted;
        sending_ = target;
        const QString method = target ? QStringLiteral("pauseGlobalHotkeys") : QStringLiteral("resumeGlobalHotkeys");
        auto sending = MultiWindow::instance().invokeMethod(*mainId, method);
        const MethodReply reply = co_await sending;
        // The pane may have been destroyed during the await, so this test must come before
        // sending_ or any other member is read.
        if (!guard) co_return;
        // A request made meanwhile replaced the wish.
        const bool latest = *sending_;
        sending_.reset();
        if (!reply.ok()) {
            Log::w(QStringLiteral("[Shortcut] 全局快捷键暂停状态发送失败: ") + reply.describe());
            // A differing wish here equals paused_ already, since the failed target was its
            // opposite. Example: a pause fails while a resume is wanted; paused_ is still false,
            // so the loop ends without sending anything.
            wanted = latest != target ? std::optional<bool>(latest) : std::nullopt;
            // A failed send leaves the flag; the next request sends again.
            if (!wanted) co_return;
            continue;
        }
        paused_ = target;
        wanted = latest;
    }
}

// A second click on the row being edited returns early and keeps what was recorded. Switching from
// another row first ends that edit, dropping its unsaved candidate.
QCoro::Task<> DesktopShortcutSettingsContent::startEditing(ShortcutType type) {
    if (editing_ == type) co_return;
    const CallGuard guard(this);
    if (editing_) {
        co_await stopEditing();
        if (!guard) co_return;
    }
    // The pause is requested before editing_ is set, so the recorder does not exist until this
    // await has returned. No result comes back, so editing also starts when the request failed.
    co_await setHotKeysPaused(true);
    if (!guard) co_return;
    std::optional<HotKey> current;
    if (auto* n = notifier()) {
        for (const ShortcutItem& item : n->state().shortcuts)
            if (item.type == type) {
                current = item.hotKey;
                break;
            }
    }
    editing_ = type;
    candidate_ = current;
    pending_.clear();
    error_.reset();
    recordScope_ = current ? current->scope : HotKeyScope::system;
    // An existing hot key passes its scope and identifier on to its replacement, so the new chord
    // keeps the same identity. A shortcut without one gets system scope and a fresh UUID, chosen
    // once per edit so that repeated recordings share it.
    recordIdentifier_ = current ? current->identifier : QUuid::createUuid().toString(QUuid::WithoutBraces);
    redraw();
}

// Ends the edit without storing anything; save() calls it after its own update. The editor stays
// visible until the resume request returns, and the state is cleared after that.
QCoro::Task<> DesktopShortcutSettingsContent::stopEditing() {
    const CallGuard guard(this);
    co_await setHotKeysPaused(false);
    if (!guard) co_return;
    editing_.reset();
    candidate_.reset();
    pending_.clear();
    error_.reset();
    redraw();
}

// Modifiers are tested first, so a lone modifier never reaches the conflict check. Pressing Ctrl
// and then K calls this twice: first the candidate is dropped and Ctrl becomes a preview, then
// Ctrl+K becomes the candidate. A conflict leaves candidate_ as it was, but the error blocks
// saving until a later key clears it.
void DesktopShortcutSettingsContent::record(const HotKey& recorded) {
    if (!editing_) return;
    if (HotKeyDisplay::modifierForKey(recorded.key)) {
        candidate_.reset();
        pending_ = HotKeyDisplay::modifierPreviewParts(recorded);
        error_.reset();
    } else if (auto* n = notifier(); n && n->hasConflict(*editing_, recorded)) {
        pending_.clear();
        error_ = kConflict;
    } else {
        candidate_ = recorded;
        pending_.clear();
        error_.reset();
    }
    redraw();
}

QCoro::Task<> DesktopShortcutSettingsContent::save() {
    if (!editing_ || !candidate_ || error_) co_return;
    // record() never makes a lone modifier the candidate, but startEditing() copies the stored hot
    // key unchecked, so one can arrive that way. The error then disables saving until another key
    // is recorded.
    if (HotKeyDisplay::modifierForKey(candidate_->key)) {
        pending_ = HotKeyDisplay::modifierPreviewParts(*candidate_);
        error_ = kNeedsKey;
        redraw();
        co_return;
    }
    ShortcutSettingsNotifier* n = notifier();
    if (!n) co_return;
    const CallGuard guard(this);
    auto updating = n->updateShortcutHotKey(*editing_, *candidate_);
    const bool stored = co_await updating;
    if (!guard) co_return;
    // Editing ends whether or not the update was accepted. The result is kept in stored so that
    // the toast for a refusal appears after the editor has gone.
    co_await stopEditing();
    if (!guard) co_return;
    if (!stored) ToastUtils::showCenterToast(this, kTaken);
}

QCoro::Task<> DesktopShortcutSettingsContent::tapTag(ShortcutType type) {
    ShortcutSettingsNotifier* n = notifier();
    if (!n) co_return;
    std::optional<ShortcutItem> item;
    for (const ShortcutItem& i : n->state().shortcuts)
        if (i.type == type) {
            item = i;
            break;
        }
    if (!item) co_return;
    // A tap normally opens the editor, even for a disabled shortcut. The disabled lock is the
    // exception: the tap tries to enable it with its present key, and a refusal is answered with
    // the hint to set a lock password first.
    if (item->enabled || type != ShortcutType::lock) {
        co_await startEditing(type);
        co_return;
    }
    const CallGuard guard(this);
    auto toggling = n->toggleShortcut(ShortcutType::lock, true);
    const bool enabled = co_await toggling;
    if (!guard) co_return;
    if (!enabled) ToastUtils::showCenterToast(this, kNeedsLockPassword);
}

QCoro::Task<> DesktopShortcutSettingsContent::clear(ShortcutType type) {
    const CallGuard guard(this);
    // Editing of this row ends first, so no editor or paused state is left behind for a hot key
    // that is about to be removed. An edit in another row is left alone.
    if (editing_ == type) {
        co_await stopEditing();
        if (!guard) co_return;
    }
    if (auto* n = notifier()) co_await n->clearShortcut(type);
}

QCoro::Task<> DesktopShortcutSettingsContent::openLockPasswordDialog() {
    const auto& slot = LockPasswordDialogSlot::registered();
    // Calling an empty std::function would throw, so an unfilled slot is caught here.
    if (!slot.show) {
        Log::i(QStringLiteral("[Shortcut] 锁定密码设置不可用"));
        co_return;
    }
    const CallGuard guard(this);
    auto showing = slot.show(this);
    co_await showing;
    if (!guard) co_return;
    // The dialog's result is not needed, because the redraw reads the password state from storage
    // again. It has to be explicit: the constructor watches the shortcuts and the font size, not
    // the lock password.
    redraw();
}

void DesktopShortcutSettingsContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A window hidden mid-recording must not leave the hot keys paused. The
    // rows are redrawn later: the window may be on its way out.
    if (!editing_) return;
    editing_.reset();
    candidate_.reset();
    pending_.clear();
    error_.reset();
    // The state is cleared directly and the request is not awaited, because an event handler
    // cannot wait as stopEditing() does. The coroutine runs up to its first suspension before this
    // call returns.
    setHotKeysPaused(false);
    // With the pane as context object, the timer call is dropped if the pane is destroyed before
    // it fires.
    QTimer::singleShot(0, this, [this] { redraw(); });
}

// Pointers into the old rows are cleared first, because the hashes hold raw pointers that would
// dangle and the editor's widgets may have no successor in the new drawing.
void DesktopShortcutSettingsContent::redraw() {
    tags_.clear();
    clears_.clear();
    sets_.clear();
    recordedKeys_ = nullptr;
    errorLabel_ = nullptr;
    save_ = nullptr;
    cancel_ = nullptr;
    recorder_ = nullptr;
    if (rows_) {
        rows_->hide();
        // Deletion is deferred because a redraw often starts inside a signal from one of these
        // rows, such as a key from the recorder. Hiding them at once keeps old and new rows from
        // showing together.
        rows_->deleteLater();
    }
    QWidget* parent = rowsLayout_->parentWidget();
    auto* rows = new QWidget(parent);
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const ShortcutConfig config = notifier() ? notifier()->state() : ShortcutConfig{};
    for (const ShortcutItem& item : config.shortcuts) layout->addWidget(buildRow(item, rows));
    layout->addWidget(buildLockRow(rows));
    rowsLayout_->addWidget(rows);
    rows_ = rows;
    // Set only if a row is being edited. Each recorded key replaces the recorder, so without this
    // the next key press would not reach the new one.
    if (recorder_) recorder_->setFocus(Qt::OtherFocusReason);
}

QWidget* DesktopShortcutSettingsContent::buildRow(const ShortcutItem& item, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    QLabel* title = labels_.add(item.label, 14, false, row);
    title->setStyleSheet(QStringLiteral("color:#333333;"));
    line->addWidget(title);
    line->addStretch();
    // Copied for the handlers below: item refers into the config local to redraw(), which is gone
    // by the time a button is clicked.
    const ShortcutType type = item.type;
    const bool edited = editing_ == type;
    if (edited) {
        line->addWidget(buildEditor(row));
    } else if (!item.hotKey) {
        QPushButton* set = smallButton(QStringLiteral("点击设置"), false, row);
        connect(set, &QPushButton::clicked, this, [this, type] { startEditing(type); });
        sets_.insert(int(type), set);
        line->addWidget(set);
    } else {
        auto* tag = new HotKeyTag(joined(HotKeyDisplay::displayParts(item.hotKey)), !item.enabled, row);
        connect(tag, &QAbstractButton::clicked, this, [this, type] { tapTag(type); });
        tags_.insert(int(type), tag);
        line->addWidget(tag);
    }
    if (item.hotKey) {
        auto* clear = new ClearButton(row);
        // The local variable clear hides the method of the same name, hence the explicit this. The
        // save button's handler needs it for the same reason.
        connect(clear, &QAbstractButton::clicked, this, [this, type] { this->clear(type); });
        clears_.insert(int(type), clear);
        line->addSpacing(8);
        line->addWidget(clear);
    }
    // A layout has no minimum height of its own, so a host widget carries it. Setting the layout
    // also makes the host the parent of the widgets created under row.
    auto* lineHost = new QWidget(row);
    lineHost->setLayout(line);
    lineHost->setMinimumHeight(kRowHeight);
    column->addWidget(lineHost);
    if (edited && error_) {
        QLabel* error = labels_.add(*error_, 12, false, row);
        error->setObjectName(QStringLiteral("shortcutError"));
        error->setAlignment(Qt::AlignRight);
        error->setStyleSheet(QStringLiteral("color:#F53F3F;"));
        column->addWidget(error);
        column->addSpacing(8);
        errorLabel_ = error;
    }
    return row;
}

QWidget* DesktopShortcutSettingsContent::buildEditor(QWidget* parent) {
    auto* editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("shortcutEditor"));
    editor->setMinimumWidth(kEditorWidth);
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    QString text;
    // A candidate takes precedence over a modifier preview, and the prompt appears when there is
    // neither. Grey marks text that cannot be saved as it stands.
    if (candidate_) {
        text = joined(HotKeyDisplay::displayParts(candidate_));
        recordedGrey_ = false;
    } else if (!pending_.isEmpty()) {
        text = joined(pending_);
        recordedGrey_ = true;
    } else {
        text = QStringLiteral("请按下快捷键");
        recordedGrey_ = true;
    }
    auto* keys = new ElidedLabel(text, editor);
    keys->setObjectName(QStringLiteral("recordedKeys"));
    keys->setStyleSheet(recordedGrey_ ? QStringLiteral("color:#999999;font-size:12px;")
                                      : QStringLiteral("color:#333333;font-size:12px;background:#F2F3F5;"
                                                       "border-radius:4px;padding:4px 8px;"));
    // As wide as the keys: the editing area grows rather than cut them.
    keys->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    recordedKeys_ = keys;
    line->addWidget(keys, 1);

    QPushButton* save = smallButton(QStringLiteral("保存"), true, editor);
    // Mirrors the first test in save(), so a click on an enabled button is not silently ignored
    // for lack of a candidate or because of an error.
    const bool canSave = candidate_.has_value() && !error_;
    save->setEnabled(canSave);
    if (!canSave) {
        auto* fade = new QGraphicsOpacityEffect(save);
        fade->setOpacity(0.4);
        save->setGraphicsEffect(fade);
    }
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    save_ = save;
    line->addWidget(save);
    QPushButton* cancel = smallButton(QStringLiteral("取消"), false, editor);
    connect(cancel, &QPushButton::clicked, this, [this] { stopEditing(); });
    cancel_ = cancel;
    line->addWidget(cancel);
    column->addLayout(line);

    // The recorder is new in each drawing, so scope and identifier come from members set when
    // editing began, and successive recordings carry the same values.
    auto* recorder = new ShortcutKeyRecorder(recordScope_, recordIdentifier_, editor);
    connect(recorder, &ShortcutKeyRecorder::recorded, this, [this](const HotKey& hotKey) { record(hotKey); });
    recorder_ = recorder;
    column->addWidget(recorder);
    return editor;
}

QWidget* DesktopShortcutSettingsContent::buildLockRow(QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("lockPasswordRow"));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(kRowHeight);
    row->setStyleSheet(QStringLiteral("#lockPasswordRow{border:none;background:transparent;text-align:left;}"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(20, 0, 20, 0);
    QLabel* title = labels_.add(QStringLiteral("设置锁定密码"), 14, false, row);
    title->setStyleSheet(QStringLiteral("color:#333333;"));
    line->addWidget(title);
    line->addStretch();
    // Read from storage each time the row is built, so the text is as current as the last redraw.
    const bool set = lockPasswordSet();
    QLabel* state = labels_.add(set ? QStringLiteral("已设置") : QStringLiteral("未设置"), 13, false, row);
    state->setObjectName(QStringLiteral("lockPasswordState"));
    state->setStyleSheet(set ? QStringLiteral("color:%1;").arg(kAccent.name()) : QStringLiteral("color:#999999;"));
    line->addWidget(state);
    QLabel* chevron = labels_.add(QStringLiteral("›"), 18, false, row);
    chevron->setStyleSheet(QStringLiteral("color:#BBBBBB;"));
    line->addWidget(chevron);
    // The labels cover parts of the button. Letting mouse events through gives the row one click
    // area, with the button handling press and hover everywhere.
    for (QLabel* label : {title, state, chevron}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(row, &QPushButton::clicked, this, [this] { openLockPasswordDialog(); });
    lockRow_ = row;
    lockState_ = state;
    return row;
}

}  // namespace velora
