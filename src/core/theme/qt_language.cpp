/*
 * Serves Qt's own texts from an inner translator that holds the catalogue, with one Chinese word
 * replaced on the way out. The installer tries the system language first, then Simplified Chinese,
 * and registers the translator only after a load has succeeded.
 */
#include "core/theme/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace velora {

bool QtTranslations::loadFor(const QLocale& locale, const QString& dir) {
    // "qt" names the catalogue that pulls in qtbase, qtmultimedia and the others.
    chinese_ = false;
    if (!qt_.load(locale, QStringLiteral("qt"), QStringLiteral("_"), dir)) return false;
    // Taken from the catalogue that was loaded rather than from the locale asked for, as the two
    // can differ.
    chinese_ = qt_.language().startsWith(QLatin1String("zh"));
    return true;
}

QString QtTranslations::translate(const char* context, const char* sourceText, const char* disambiguation,
                                  int n) const {
    QString text = qt_.translate(context, sourceText, disambiguation, n);
    if (chinese_) text.replace(QStringLiteral("撤消"), QStringLiteral("撤销"));
    return text;
}

QtTranslations* installQtTranslations(QCoreApplication* app, const QLocale& system, const QString& folder) {
    if (!app) return nullptr;
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* texts = new QtTranslations(app);
    // English is Qt's own language: the client speaks Chinese there.
    const bool english = system.language() == QLocale::English || system.language() == QLocale::C;
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    // The second attempt can reuse the object because loadFor clears chinese_ before it loads.
    if ((!english && texts->loadFor(system, dir)) || texts->loadFor(chinese, dir)) {
        QCoreApplication::installTranslator(texts);
        return texts;
    }
    delete texts;
    return nullptr;
}

}  // namespace velora
