#pragma once

#include "features/settings/data/models/shortcut_config.h"
#include "features/settings/presentation/pages/settings_pane_parts.h"

#include <QCoroTask>

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace velora {

class ProviderContainer;
class ShortcutSettingsNotifier;
class UserStorage;

// The app lock's set-lock-password dialog, opened over a view; the result is
// true when a password was saved. The app fills it in at start-up; until
// then the lock password row only logs.
struct LockPasswordDialogSlot {
    std::function<QCoro::Task<bool>(QWidget* context)> show;
    static LockPasswordDialogSlot& registered();
};

// A hot key as a rounded tag: the display parts joined with "+", whole (a
// layout never makes it narrower than its text).
class HotKeyTag : public QAbstractButton {
    Q_OBJECT
public:
    HotKeyTag(const QString& text, bool grey, QWidget* parent = nullptr);
    bool isGrey() const { return grey_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool grey_;
};

// One pixel high and invisible: takes the keyboard focus while a row is
// edited and turns every key-down and key-repeat into a hot key of the
// physical key and the held modifiers (less the key's own modifier). Keys
// without a known physical key are dropped. Every key event is consumed.
class ShortcutKeyRecorder : public QWidget {
    Q_OBJECT
public:
    ShortcutKeyRecorder(HotKeyScope scope, QString identifier, QWidget* parent = nullptr);

Q_SIGNALS:
    void recorded(const velora::HotKey& hotKey);

protected:
    bool event(QEvent* event) override;

private:
    HotKeyScope scope_;
    QString identifier_;
};

// "快捷键设置": a row per shortcut (set, edit, clear, enable the lock), the
// lock password row and "恢复默认设置". While a row is edited the main
// window's global hot keys are paused, so the chord reaches the recorder.
class DesktopShortcutSettingsContent : public QWidget {
    Q_OBJECT
public:
    // The editing area's width; wider where the recorded keys need it.
    static constexpr int kEditorWidth = 210;

    // `storage`: the process's store when null.
    explicit DesktopShortcutSettingsContent(ProviderContainer* container, UserStorage* storage = nullptr,
                                            QWidget* parent = nullptr);
    ~DesktopShortcutSettingsContent() override;

    std::optional<ShortcutType> editing() const { return editing_; }
    const std::optional<HotKey>& candidate() const { return candidate_; }
    const QStringList& pendingTexts() const { return pending_; }
    const std::optional<QString>& error() const { return error_; }
    bool hotKeysPaused() const { return paused_; }

    // The widgets of the current drawing (replaced on every redraw).
    HotKeyTag* keyTag(ShortcutType type) const;
    QAbstractButton* clearButton(ShortcutType type) const;
    QPushButton* setButton(ShortcutType type) const;
    QLabel* recordedKeys() const { return recordedKeys_; }
    bool recordedKeysGrey() const { return recordedGrey_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    ShortcutKeyRecorder* recorder() const { return recorder_; }
    QPushButton* lockPasswordRow() const { return lockRow_; }
    QLabel* lockPasswordState() const { return lockState_; }
    QPushButton* resetButton() const { return reset_; }

    QCoro::Task<> startEditing(ShortcutType type);
    QCoro::Task<> stopEditing();
    QCoro::Task<> save();
    void record(const HotKey& recorded);
    // A tap on the key tag of the item of `type`.
    QCoro::Task<> tapTag(ShortcutType type);
    QCoro::Task<> clear(ShortcutType type);
    QCoro::Task<> openLockPasswordDialog();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    ShortcutSettingsNotifier* notifier() const;
    UserStorage& storage() const;
    bool lockPasswordSet() const;
    // Sends the pause or resume to the main window unless the flag already
    // has that value; the flag follows only a delivered request.
    QCoro::Task<> setHotKeysPaused(bool paused);
    void redraw();
    QWidget* buildRow(const ShortcutItem& item, QWidget* parent);
    QWidget* buildEditor(QWidget* parent);
    QWidget* buildLockRow(QWidget* parent);

    QPointer<ProviderContainer> container_;
    UserStorage* storage_;

    std::optional<ShortcutType> editing_;
    std::optional<HotKey> candidate_;
    QStringList pending_;
    std::optional<QString> error_;
    bool paused_ = false;
    std::optional<bool> sending_;  // the pause or resume on its way
    // Scope and identifier of the recorded hot keys (the edited item's).
    HotKeyScope recordScope_ = HotKeyScope::system;
    QString recordIdentifier_;

    QVBoxLayout* rowsLayout_ = nullptr;
    QPointer<QWidget> rows_;
    QHash<int, HotKeyTag*> tags_;
    QHash<int, QAbstractButton*> clears_;
    QHash<int, QPushButton*> sets_;
    QPointer<QLabel> recordedKeys_;
    bool recordedGrey_ = false;
    QPointer<QLabel> errorLabel_;
    QPointer<QPushButton> save_;
    QPointer<QPushButton> cancel_;
    QPointer<ShortcutKeyRecorder> recorder_;
    QPointer<QPushButton> lockRow_;
    QPointer<QLabel> lockState_;
    QPushButton* reset_ = nullptr;
    ScaledLabels labels_;
};

}  // namespace velora
