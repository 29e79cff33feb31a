#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace velora {

// What a file dialog is for; it decides the folder a first dialog opens in.
enum class PickerFolder {
    files,     // the home folder
    pictures,  // the pictures folder
    saving,    // the downloads folder
};

// The folder a file dialog opens in: the folder the user last chose a file
// in (remembered per user), when it still exists; else the fallback of
// `kind`, else the home folder. Never the program's working folder.
QString pickerStartFolder(PickerFolder kind);
// Remembers the folder of `chosenPath` for the next dialog.
void rememberPickerFolder(const QString& chosenPath);

// Lets the user choose existing files in the desktop's file dialog, opened
// window-modally over `parent` without a nested event loop. Answers the
// chosen paths, or none when the dialog was cancelled or closed with its
// window. `nameFilter` may be empty (every file).
QCoro::Task<QStringList> pickExistingFiles(QWidget* parent, QString title, QString nameFilter, bool several,
                                           PickerFolder kind = PickerFolder::files);

// Lets the user choose where to save a file, suggesting `suggestedName`. The
// dialog asks before replacing an existing file. None when cancelled.
QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* parent, QString title, QString suggestedName);

}  // namespace velora
