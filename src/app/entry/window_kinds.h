#pragma once

#include <QSize>
#include <QString>
#include <QVariantList>

#include <optional>
#include <variant>

namespace velora {

// What an engine is, decided from its creation-argument text.
enum class WindowKind { main, settings, mediaPreview, imageEditor, none };

// The values an engine starts with. Only the fields of its kind are read.
struct WindowStart {
    WindowKind kind = WindowKind::main;
    std::optional<QString> mainWindowId;
    // media preview
    QVariantList mediaList;
    int currentIndex = 0;
    std::optional<QString> conversationID;
    bool restrictToSameMediaType = false;
    // image editor
    QString imagePath;
};

// A creation argument of the wrong type.
struct WindowStartError {
    QString message;
};

// Text that is no JSON object (the main window's empty text) is the main
// window; an object's "type" names a secondary kind, and any other type none.
// Absent or null values take their defaults.
std::variant<WindowStart, WindowStartError> readWindowStart(const QString& arguments);

// Design size, minimum size and title of a kind.
struct WindowLook {
    QSize designSize;
    QSize minimumSize;
    QString title;
};
WindowLook windowLook(WindowKind kind);
// The main window's look (also that of `WindowKind::none`).
inline WindowLook mainWindowLook() { return {QSize(400, 600), QSize(380, 560), QStringLiteral("Velora")}; }

}  // namespace velora
