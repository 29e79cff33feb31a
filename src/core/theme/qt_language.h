#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

class QCoreApplication;

namespace velora {

// Qt's catalogue of a language, with the client's wording where the two
// differ: the client writes "撤销" for undo, Qt's Chinese catalogue "撤消".
class QtTranslations final : public QTranslator {
public:
    explicit QtTranslations(QObject* parent = nullptr) : QTranslator(parent) {}

    // Loads the catalogues of the Qt modules in use for `locale` from `dir`.
    bool loadFor(const QLocale& locale, const QString& dir);
    // The language of the loaded catalogue ("zh_CN", "de"…).
    QString language() const { return qt_.language(); }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return qt_.isEmpty(); }

private:
    QTranslator qt_;
    bool chinese_ = false;
};

// Qt's own texts (file dialogs, the text fields' context menus, message
// boxes) in the language of the system, or in Simplified Chinese like the
// rest of the client where the system asks for English or for a language Qt
// has no translation for. Answers the installed translator, or nullptr when
// `folder` (Qt's translation folder by default) holds no catalogue for either.
QtTranslations* installQtTranslations(QCoreApplication* app, const QLocale& system = QLocale::system(),
                                      const QString& folder = QString());

}  // namespace velora
