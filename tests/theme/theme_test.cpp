/*
 * Checks two things the client sets on the whole application: the language of Qt's own texts, and
 * the look of scroll bars and buttons. The language tests install a translator for a given system
 * locale, then read its language or the context menu of a text field. The look tests apply the
 * theme once for their suite and then ask the style for its geometry, or draw into an image and
 * look at the pixels. Translators and the style sheet belong to the one qApp, so each part takes
 * its own away again.
 */
#include "core/theme/app_theme.h"
#include "core/theme/qt_language.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>

#include <cstdlib>
#include <memory>

namespace velora {
namespace {

// The entries of a text field's own context menu.
QStringList editMenuEntries() {
    // The field is never shown: its menu is built on request and owned by the caller. A new field
    // each time means the texts come from the translator installed at that moment.
    QLineEdit field;
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    // An action's text can carry its key after a tab: "&Undo\tCtrl+Z" becomes "&Undo".
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries << action->text().section(QLatin1Char('\t'), 0, 0);  // without the key
    return entries;
}

// Keeps a translator installed for one scope. It takes over the pointer and accepts null, which is
// what installQtTranslations returns when it finds no catalogue.
struct Installed {
    explicit Installed(QtTranslations* t) : translator(t) {}
    ~Installed() {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    QtTranslations* translator;
};

TEST(QtTextsTest, EnglishAndUntranslatedSystemsGetSimplifiedChinese) {
    const struct {
        QLocale system;
        const char* language;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "zh_CN"},
        {QLocale::c(), "zh_CN"},
        {QLocale(QLocale::Zulu, QLocale::SouthAfrica), "zh_CN"},  // no catalogue for it
        {QLocale(QLocale::German, QLocale::Germany), "de"},
    };
    // `installed` ends with each turn, so a language never stays behind under the next case.
    for (const auto& c : cases) {
        Installed installed(installQtTranslations(qApp, c.system));
        ASSERT_TRUE(installed.translator) << c.system.name().toStdString();
        EXPECT_EQ(installed.translator->language(), QLatin1String(c.language)) << c.system.name().toStdString();
    }
}

TEST(QtTextsTest, TextFieldMenuSpeaksTheClientsChinese) {
    // The English text comes first to show that no translator is left over from another test;
    // without this the Chinese entries below would prove less.
    ASSERT_TRUE(editMenuEntries().contains(QStringLiteral("&Undo")));
    {
        Installed installed(installQtTranslations(qApp, QLocale(QLocale::English, QLocale::UnitedStates)));
        ASSERT_TRUE(installed.translator);
        const QStringList entries = editMenuEntries();
        // Entries are compared whole, so the key letter in brackets counts; the last two have
        // none.
        for (const QString& wanted : {QStringLiteral("撤销(&U)"), QStringLiteral("重做(&R)"), QStringLiteral("剪切(&T)"),
                                      QStringLiteral("复制(&C)"), QStringLiteral("粘贴(&P)"), QStringLiteral("删除"),
                                      QStringLiteral("全选")})
            EXPECT_TRUE(entries.contains(wanted)) << entries.join(QLatin1Char('|')).toStdString();
    }
    // The block's end removed the translator, and a newly built menu is English again.
    EXPECT_TRUE(editMenuEntries().contains(QStringLiteral("&Undo")));
}

TEST(QtTextsTest, NoCatalogueInstallsNothing) {
    // A folder without any catalogue stands in for the usual place, so even a Chinese system gets
    // null and the texts stay English.
    QTemporaryDir empty;
    EXPECT_EQ(installQtTranslations(qApp, QLocale(QLocale::Chinese, QLocale::China), empty.path()), nullptr);
    EXPECT_TRUE(editMenuEntries().contains(QStringLiteral("&Undo")));
}

// The theme is application-wide, so it is applied once before the suite's first test, and the
// style sheet is emptied after the last to keep it from other suites.
class AppLookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppTheme::applyToApplication(qApp); }
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
};

TEST_F(AppLookTest, ScrollBarsAreThinWithoutArrowButtons) {
    for (Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar bar(orientation);
        bar.setRange(0, 1000);
        // As thick as its own size hint and 300 long, so that the rectangles below are those of a
        // bar in normal use.
        bar.resize(orientation == Qt::Vertical ? QSize(bar.sizeHint().width(), 300) : QSize(300, bar.sizeHint().height()));
        const int thickness = orientation == Qt::Vertical ? bar.sizeHint().width() : bar.sizeHint().height();
        EXPECT_LE(thickness, 8);
        // initFrom fills in only what widgets have in common. Orientation, range and page step are
        // set by hand, since the style works out the slider's place and length from them.
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = orientation;
        option.minimum = 0;
        option.maximum = 1000;
        option.pageStep = 100;
        // An empty rectangle leaves nothing to draw or click; the slider's check below shows that
        // the style was not simply answering empty for everything.
        for (auto control : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            EXPECT_TRUE(bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, control, &bar).isEmpty());
        EXPECT_FALSE(bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar).isEmpty());
    }
}

// The thumb stands out from a white page and from the black media viewer.
TEST_F(AppLookTest, ScrollThumbShowsOnLightAndDarkBackgrounds) {
    for (const QColor background : {QColor(Qt::white), QColor(Qt::black)}) {
        QWidget page;
        page.setStyleSheet(QStringLiteral("background:%1;").arg(background.name()));
        auto* bar = new QScrollBar(Qt::Vertical, &page);
        bar->setRange(0, 100);
        // A page of 50 over a range of 100 makes the thumb about 50 / (100 + 50), a third of the
        // 200 pixel bar, or some 66 rows.
        bar->setPageStep(50);
        bar->setGeometry(0, 0, 8, 200);
        page.resize(8, 200);
        QImage image(page.size(), QImage::Format_RGB32);
        image.fill(background);
        page.render(&image);
        int distinct = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Lightness runs from 0 to 255, and a difference over 60 counts as clearly visible
                // on either background.
                if (std::abs(c.lightness() - background.lightness()) > 60) ++distinct;
            }
        // 320 pixels are 40 full rows of the 8 pixel width: well under the thumb's 66 or so, yet
        // more than a thin line or an edge would give.
        EXPECT_GT(distinct, 8 * 40) << background.name().toStdString();
    }
}

TEST_F(AppLookTest, ButtonsDrawNoFocusFrame) {
    QPushButton push(QStringLiteral("发送"));
    QToolButton tool;
    QLineEdit edit;
    // The text field is the counter-example: it must get a frame, or white buttons would prove
    // nothing about the drawing below.
    for (QWidget* w : {static_cast<QWidget*>(&push), static_cast<QWidget*>(&tool), static_cast<QWidget*>(&edit)}) {
        w->resize(80, 30);
        QImage image(80, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionFocusRect option;
        option.initFrom(w);
        option.rect = QRect(2, 2, 76, 26);
        // Set by hand, so no window has to be active. Some styles draw the frame only when the
        // focus came by keyboard, hence the second flag.
        option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        w->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, w);
        painter.end();
        // The scan stops at the first pixel that is no longer pure white.
        bool untouched = true;
        for (int y = 0; y < image.height() && untouched; ++y)
            for (int x = 0; x < image.width() && untouched; ++x) untouched = image.pixel(x, y) == qRgb(255, 255, 255);
        // Buttons leave the focus frame out; other controls keep the platform's.
        EXPECT_EQ(untouched, w != &edit) << w->metaObject()->className();
    }
}

}  // namespace
}  // namespace velora
