#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

class QWidget;

namespace velora {

// Lets the user choose existing files in the desktop's file dialog, opened
// window-modally over `parent` without a nested event loop. Answers the
// chosen paths, or none when the dialog was cancelled or closed with its
// window. `nameFilter` may be empty (every file).
QCoro::Task<QStringList> pickExistingFiles(QWidget* parent, QString title, QString nameFilter, bool several);

}  // namespace velora
