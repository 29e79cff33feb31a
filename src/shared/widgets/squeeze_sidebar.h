#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace velora {

// The main content with a side panel beside it on the right: open, the panel
// takes 300 and the content gets narrower by as much (never overlaid);
// closed, the panel takes nothing. Switches at once.
class SqueezeSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 300;

    // With a key, the panel can be opened and closed through
    // SqueezeSidebarController while it lives.
    SqueezeSidebar(QWidget* sidePanel, QWidget* content, std::optional<QString> key = std::nullopt,
                   QWidget* parent = nullptr);
    ~SqueezeSidebar() override;

    bool isOpen() const { return open_; }
    void open() { setOpen(true); }
    void close() { setOpen(false); }
    void setOpen(bool open);

    QWidget* sidePanel() const { return panel_; }
    QWidget* content() const { return content_; }
    const std::optional<QString>& key() const { return key_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPanel();

    QWidget* panel_;
    QWidget* content_;
    QWidget* box_;
    std::optional<QString> key_;
    bool open_ = false;
};

// The side panels registered under their keys, process-wide.
class SqueezeSidebarController {
public:
    // Nothing when no panel has that key or it is open (closed) already.
    static void open(const QString& key);
    static void close(const QString& key);
    static SqueezeSidebar* panel(const QString& key);

private:
    friend class SqueezeSidebar;
    static QHash<QString, QPointer<SqueezeSidebar>>& panels();
};

}  // namespace velora
