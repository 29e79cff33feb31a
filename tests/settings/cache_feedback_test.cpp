// The media cache pane and the feedback form.
#include "settings_fixture.h"

#include "features/settings/presentation/cache/chat_record_manage_page.h"
#include "features/settings/presentation/feedback/feedback_page.h"
#include "platform/clock/clock.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/inputs/desktop_centered_input.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>

#include <chrono>

namespace velora::test {
namespace {

using namespace std::chrono_literals;

// These tests drive the cache pane and the feedback form through their real widgets and read back
// sizes, selections, toasts and what is left on disk. A cache test writes files of known size
// under the storage directory, opens the pane, waits for its load to end and then answers the
// confirmation dialog. Deletions pass through a replaceable static folder remover, so a test can
// make them fail or hold them up, and teardown resets it. A feedback test swaps the image picker
// for a prepared answer and puts the submit wait on a virtual clock. The clock has to be in place
// before file dates are worked out or a submission starts.
void writeFile(const QString& path, qint64 bytes) {
    // QFile::open does not create missing folders, so the day folder has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves just this helper. The calling test runs on without the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

TEST(CacheSizeTexts, RowsDropBlanksAndTheOverviewSplitsNumberAndUnit) {
    struct Case {
        qint64 bytes;
        const char* row;
        const char* number;
        const char* unit;
    };
    // The cases sit on both sides of the unit limits: 1023 stays in bytes without a decimal, 1024
    // turns into 1.0KB, and 1572864 is 1.5 * 1024 * 1024. Zero still has to give a number and a
    // unit.
    const Case cases[] = {
        {0, "0B", "0", "B"},           {1023, "1023B", "1023", "B"}, {1024, "1.0KB", "1.0", "KB"},
        {1572864, "1.5MB", "1.5", "MB"}, {1073741824, "1.0GB", "1.0", "GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compactCacheSize(c.bytes), QString::fromUtf8(c.row)) << c.bytes;
        const auto [number, unit] = splitCacheSize(c.bytes);
        EXPECT_EQ(number, QString::fromUtf8(c.number)) << c.bytes;
        EXPECT_EQ(unit, QString::fromUtf8(c.unit)) << c.bytes;
    }
    // Thumbnails have no row of their own in the pane, but their key still gets a label, the
    // general word for cache.
    EXPECT_EQ(cacheKindLabel(QStringLiteral("thumbnails")), QStringLiteral("缓存"));
}

class CachePaneTest : public SettingsWindowFixture {
protected:
    // The window must exist before a pane can be placed in it. The cache is emptied because files
    // left from an earlier test would add to the exact totals checked here.
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        ASSERT_TRUE(MediaStorageService::clearAllCache());
        cacheRoot = *MediaStorageService::getStorageDir();
    }
    void TearDown() override {
        // The remover is static and would carry over into the next test. Setting an empty function
        // brings real deletion back, as the failure test below relies on.
        MediaStorageService::setFolderRemoverForTest({});
        SettingsWindowFixture::TearDown();
    }
    // Opens a pane over whatever is on disk at that moment, so the files must be written first. It
    // returns once loading has ended; sizes and the default selection are not settled before that.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    ChatRecordManagePage* openPane() {
        auto* page = new ChatRecordManagePage(root->container);
        root->place(page);
        root->show();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
    // Answers the open confirmation and returns its text.
    QString confirm(QWidget* page, bool yes = true) {
        ConfirmDialog* dialog = nullptr;
        // The condition also stores the dialog it finds, so the pointer is set as soon as the wait
        // succeeds.
        EXPECT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(page)) != nullptr; }));
        if (!dialog) return {};
        QStringList texts;
        // The texts are collected before the click, since answering may close the dialog and take
        // its labels with it.
        for (auto* label : dialog->findChildren<QLabel*>()) texts.append(label->text());
        (yes ? dialog->confirmButton() : dialog->cancelButton())->click();
        return texts.join(QLatin1Char('|'));
    }
    // Builds root/kind/yyyy-MM-dd from the replaceable clock. With the clock at 15 March 2024, 1
    // day ago gives 2024-03-14 and 8 days ago gives 2024-03-07.
    QString dayFolder(const QString& kind, int daysAgo) const {
        const QDate day = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).date().addDays(-daysAgo);
        return cacheRoot + QLatin1Char('/') + kind + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd"));
    }
    QString cacheRoot;
};

TEST_F(CachePaneTest, ThumbnailsOnlyCountInTheTotalAndTheClearAllText) {
    writeFile(dayFolder(QStringLiteral("thumbnails"), 1) + QStringLiteral("/t.jpg"), 2048);
    ChatRecordManagePage* page = openPane();
    // The 2048 bytes lie in a kind without a row, so the rows stay at 0B and nothing is
    // preselected. The overview follows the selection and shows 0, while the total covers the
    // whole cache.
    for (const CacheKindRow& kind : cacheKindRows()) EXPECT_EQ(page->rowSizeText(kind.key), QStringLiteral("0B"));
    EXPECT_TRUE(page->selectedKinds().isEmpty());
    EXPECT_EQ(page->overviewNumber(), QStringLiteral("0"));
    EXPECT_EQ(page->overviewUnit(), QStringLiteral("B"));
    EXPECT_EQ(page->total(), 2048);
    EXPECT_EQ(page->rangeDays(), 30);
    EXPECT_EQ(page->rangeLine(), QStringLiteral("将删除 30天前 的缓存文件"));
    ASSERT_TRUE(page->clearAllButton()->isEnabled());

    page->clearAllButton()->click();
    // The dialog writes 2.0 KB with a blank, unlike the compact form used in the rows.
    EXPECT_TRUE(confirm(page).contains(QStringLiteral("确定要清空所有缓存文件吗？共 2.0 KB，删除后图片、视频等需要重新下载。")));
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == QStringLiteral("缓存已全部清空"); }));
    // The toast does not prove that the sizes were read again, so the new total gets a wait of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return page->total() == 0; }));
    EXPECT_FALSE(page->clearAllButton()->isEnabled());
}

TEST_F(CachePaneTest, EmptyCacheDisablesClearAll) {
    ChatRecordManagePage* page = openPane();
    EXPECT_EQ(page->total(), 0);
    EXPECT_FALSE(page->clearAllButton()->isEnabled());
    EXPECT_EQ(page->overviewNumber() + page->overviewUnit(), QStringLiteral("0B"));
}

TEST_F(CachePaneTest, SelectionDefaultsToKindsWithContentAndReturnsAfterADeletion) {
    // The clock is fixed before the files are written because dayFolder reads it. At 11:00 the
    // date is well away from midnight.
    ScopedVirtualClock clock(QDateTime(QDate(2024, 3, 15), QTime(11, 0)).toMSecsSinceEpoch());
    // Against the 7 day range used below, the 8 day old files and thumbnails are due for deletion
    // and the 1 day old folders are not. The video lies in a folder whose name is no date.
    writeFile(dayFolder(QStringLiteral("images"), 1) + QStringLiteral("/a.jpg"), 1023);
    writeFile(dayFolder(QStringLiteral("files"), 8) + QStringLiteral("/b.bin"), 1024);
    writeFile(dayFolder(QStringLiteral("files"), 1) + QStringLiteral("/c.bin"), 1);
    writeFile(cacheRoot + QStringLiteral("/videos/notadate/v.mp4"), 5);
    writeFile(dayFolder(QStringLiteral("thumbnails"), 8) + QStringLiteral("/t.jpg"), 5);
    ChatRecordManagePage* page = openPane();
    EXPECT_EQ(page->selectedKinds(), (QSet<QString>{"images", "files", "videos"}));
    EXPECT_EQ(page->rowSizeText(QStringLiteral("images")), QStringLiteral("1023B"));
    EXPECT_EQ(page->rowSizeText(QStringLiteral("files")), QStringLiteral("1.0KB"));
    // The two files add up to 1024 + 1 = 1025 bytes, which the row rounds to 1.0KB. The selected
    // size keeps the exact sum, 2053. The 5 thumbnail bytes are left out.
    EXPECT_EQ(page->selectedSize(), 1023 + 1025 + 5);

    // Each click turns off a kind that was selected by default.
    for (const QString& key : QStringList{"images", "files", "videos"}) page->kindRow(key)->click();
    EXPECT_TRUE(page->selectedKinds().isEmpty());
    EXPECT_EQ(page->overviewNumber(), QStringLiteral("0"));

    QTest::mouseClick(page->rangeButton(7), Qt::LeftButton);
    EXPECT_EQ(page->rangeLine(), QStringLiteral("将删除 7天前 的缓存文件"));
    // Nothing is selected at this point, yet old folders are deleted all the same: clearing by
    // range goes by age and not by the selection. Thumbnails are covered too.
    page->clearRangeButton()->click();
    EXPECT_TRUE(confirm(page).contains(QStringLiteral("将删除 7天前 的缓存文件，删除后需要重新下载。")));
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == QStringLiteral("缓存清理成功"); }));
    // The selection was empty before the deletion, so its return shows that the pane has loaded
    // again. Reading the rows right after the toast could still give the old sizes.
    ASSERT_TRUE(waitUntil([&] { return !page->selectedKinds().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(dayFolder(QStringLiteral("files"), 8)));
    EXPECT_FALSE(QFileInfo::exists(dayFolder(QStringLiteral("thumbnails"), 8)));
    EXPECT_TRUE(QFileInfo::exists(dayFolder(QStringLiteral("files"), 1)));
    // A folder name that does not parse as a date has no age, so a range deletion leaves it alone
    // even though its size is counted.
    EXPECT_TRUE(QFileInfo::exists(cacheRoot + QStringLiteral("/videos/notadate/v.mp4")));
    EXPECT_EQ(page->selectedKinds(), (QSet<QString>{"images", "files", "videos"}));
    // Of the 1025 bytes the 1024 byte file is gone and the 1 byte file is left.
    EXPECT_EQ(page->rowSizeText(QStringLiteral("files")), QStringLiteral("1B"));
    EXPECT_FALSE(page->isClearing());
}

TEST_F(CachePaneTest, FailedDeletionsToastFailureAndCancelChangesNothing) {
    ScopedVirtualClock clock(QDateTime(QDate(2024, 3, 15), QTime(11, 0)).toMSecsSinceEpoch());
    // 40 days is past the default range of 30, so this folder is due without choosing another
    // range.
    writeFile(dayFolder(QStringLiteral("images"), 40) + QStringLiteral("/a.jpg"), 10);
    ChatRecordManagePage* page = openPane();

    page->clearRangeButton()->click();
    confirm(page, false);
    settle();
    EXPECT_FALSE(page->isClearing());
    EXPECT_TRUE(QFileInfo::exists(dayFolder(QStringLiteral("images"), 40)));

    // Reports failure without touching the disk, which is why the folder can still be checked for
    // afterwards.
    MediaStorageService::setFolderRemoverForTest([](const QString&) { return false; });
    page->clearRangeButton()->click();
    confirm(page);
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == QStringLiteral("缓存清理失败"); }));
    EXPECT_FALSE(page->isClearing());
    EXPECT_TRUE(page->clearRangeButton()->isEnabled());

    // "全部": the whole cache, with the range texts.
    page->selectRange(0);
    // The next failure shows the same text as this one, so waiting for the text would succeed at
    // once on the old toast. The widget is compared instead. QPointer turns null when the old
    // toast is destroyed, so a new toast at the same address is not mistaken for it.
    const QPointer<QWidget> earlier = ToastUtils::currentToast(page);
    page->clearRangeButton()->click();
    EXPECT_TRUE(confirm(page).contains(QStringLiteral("确定要清空全部缓存吗？删除后图片、视频等需要重新下载。")));
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentToast(page) && ToastUtils::currentToast(page) != earlier; }));
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("缓存清理失败"));
    EXPECT_TRUE(QFileInfo::exists(dayFolder(QStringLiteral("images"), 40)));

    // With real deletion back, range 0 empties the whole cache folder, and the failures before it
    // have not blocked another try.
    MediaStorageService::setFolderRemoverForTest({});
    page->clearRangeButton()->click();
    confirm(page);
    ASSERT_TRUE(waitUntil([&] { return ToastUtils::currentText(page) == QStringLiteral("缓存清理成功"); }));
    EXPECT_TRUE(QDir(cacheRoot).isEmpty());
}

TEST_F(CachePaneTest, LeavingDuringADeletionShowsNoToast) {
    ScopedVirtualClock clock(QDateTime(QDate(2024, 3, 15), QTime(11, 0)).toMSecsSinceEpoch());
    writeFile(dayFolder(QStringLiteral("images"), 400) + QStringLiteral("/old.jpg"), 10);
    ChatRecordManagePage* page = openPane();
    // These are atomic because the remover runs on another thread. On the test's own thread its
    // loop would wait for a release that could never be set.
    std::atomic<bool> release = false;
    std::atomic<bool> removed = false;
    MediaStorageService::setFolderRemoverForTest([&](const QString& path) {
        while (!release) QThread::msleep(5);
        // The flag is set after the folder has been dealt with, so waiting for it means the
        // blocked work got through.
        removed = QDir(path).removeRecursively();
        return removed.load();
    });
    // 400 days is past 90, so the folder is due and the remover is called.
    page->selectRange(90);
    page->clearRangeButton()->click();
    confirm(page);
    // The page must be deleted while the deletion is held up. Without this wait it could go before
    // the work had begun, and the test would show nothing.
    ASSERT_TRUE(waitUntil([&] { return page->isClearing(); }));
    delete page;
    release = true;
    ASSERT_TRUE(waitUntil([&] { return removed.load(); }));
    // Time for the finished deletion to report back to the main thread. A toast that must not
    // appear cannot be waited for, so the check needs a pause first.
    QTest::qWait(100);
    settle();
    EXPECT_TRUE(ToastUtils::currentText(root).isEmpty());
}

class FeedbackPageTest : public SettingsWindowFixture {
protected:
    FeedbackPage* openPage() {
        auto* page = new FeedbackPage(root->container);
        root->place(page);
        root->show();
        settle();
        return page;
    }
    // The paths are copied into the lambda, so one picker can answer several picks. A coroutine
    // lambda reads its captures from the lambda object, which therefore has to live until the pick
    // is done.
    static void pickReturns(FeedbackPage* page, QStringList paths) {
        page->notifier()->setImagePicker([paths](QWidget*) -> QCoro::Task<QStringList> { co_return paths; });
    }
    // Builds path names alone, for example files(10, 1) gives /tmp/feedback-10.png. No image is
    // created on disk.
    static QStringList files(int from, int count) {
        QStringList list;
        for (int i = from; i < from + count; ++i) list.append(QStringLiteral("/tmp/feedback-%1.png").arg(i));
        return list;
    }
};

TEST_F(FeedbackPageTest, SubmitChecksTypeThenContent) {
    FeedbackPage* page = openPage();
    // The content is valid here, so the missing type is the one reason for the refusal.
    page->contentEdit()->setPlainText(QStringLiteral("text"));
    page->submitButton()->click();
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("请选择反馈类型"));
    EXPECT_FALSE(page->isSubmitting());

    page->selectType(FeedbackType::bugReport);
    // Blanks, a line break and a tab count as no content.
    page->contentEdit()->setPlainText(QStringLiteral("  \n\t "));
    page->submitButton()->click();
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("请输入反馈内容"));
    EXPECT_FALSE(page->isSubmitting());
}

TEST_F(FeedbackPageTest, TypeSheetListsTheFiveTypesAndPicksOne) {
    FeedbackPage* page = openPage();
    QTest::mouseClick(page->typeField(), Qt::LeftButton);
    auto* sheet = WindowCard::openIn<FeedbackTypeSheet>(page);
    ASSERT_TRUE(sheet);
    QStringList labels;
    for (FeedbackType type : feedbackTypes()) labels.append(sheet->optionButton(type)->text());
    EXPECT_EQ(labels, (QStringList{"功能建议", "Bug反馈", "使用体验", "界面优化", "其他问题"}));
    sheet->optionButton(FeedbackType::uiOptimization)->click();
    EXPECT_EQ(page->selectedType(), FeedbackType::uiOptimization);
    // Lets the sheet finish closing before it is looked up again.
    settle();
    EXPECT_FALSE(WindowCard::openIn<FeedbackTypeSheet>(page));
}

TEST_F(FeedbackPageTest, PickingKeepsAtMostThreeImages) {
    FeedbackPage* page = openPage();
    // Five are offered and the first three are kept in order. At three the add tile hides.
    pickReturns(page, files(0, 5));
    page->addTile()->click();
    ASSERT_TRUE(waitUntil([&] { return !page->images().isEmpty(); }));
    EXPECT_EQ(page->images(), files(0, 3));
    EXPECT_TRUE(page->addTile()->isHidden());

    // The higher index goes first, so index 1 still means the second image. One image is left,
    // files(0, 1).
    page->removeImage(2);
    page->removeImage(1);
    EXPECT_EQ(page->thumbnails().size(), 1);
    EXPECT_FALSE(page->addTile()->isHidden());
    // The first of these is already in the form. It is added again, giving 1 + 2 = 3, so
    // duplicates are not filtered out.
    pickReturns(page, QStringList{files(0, 1)} + files(10, 1));
    page->addTile()->click();
    ASSERT_TRUE(waitUntil([&] { return page->images().size() == 3; }));
    pickReturns(page, files(20, 3));
    // The add tile is hidden with three images, so the pick is started directly to reach the limit
    // message.
    page->pickImages();
    settle();
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("最多只能上传3张图片"));
    EXPECT_EQ(page->images().size(), 3);
    EXPECT_EQ(page->thumbnails().size(), 3);

    // 2 picked, then 3 more: only the first new one is kept.
    page->removeImage(2);
    pickReturns(page, files(30, 3));
    page->pickImages();
    ASSERT_TRUE(waitUntil([&] { return page->images().size() == 3; }));
    EXPECT_EQ(page->images().last(), files(30, 1).first());
    EXPECT_TRUE(page->addTile()->isHidden());
}

TEST_F(FeedbackPageTest, LongContentIsAcceptedAndSuccessEmptiesTheForm) {
    ScopedVirtualClock clock;
    FeedbackPage* page = openPage();
    // The form is filled in completely, so the checks after success can show that each field was
    // emptied.
    pickReturns(page, files(0, 2));
    page->pickImages();
    settle();
    page->selectType(FeedbackType::featureSuggestion);
    page->contactInput()->lineEdit()->setText(QStringLiteral(" a@b.c "));
    // 600 characters go past the 500 in the counter. The counter shows the excess, but submitting
    // is not blocked.
    page->contentEdit()->setPlainText(QString(600, QLatin1Char('x')));
    EXPECT_EQ(page->counterText(), QStringLiteral("600/500"));

    page->submitButton()->click();
    EXPECT_TRUE(page->isSubmitting());
    // The submission takes 500 ms: at 499 it is still running, and one more millisecond ends it.
    clock->advance(499ms);
    settle();
    EXPECT_TRUE(page->isSubmitting());
    clock->advance(1ms);
    settle();
    EXPECT_EQ(ToastUtils::currentText(page), QStringLiteral("反馈提交成功，感谢您的建议"));
    EXPECT_FALSE(page->isSubmitting());
    EXPECT_FALSE(page->selectedType());
    EXPECT_TRUE(page->contactInput()->text().isEmpty());
    EXPECT_TRUE(page->contentEdit()->toPlainText().isEmpty());
    EXPECT_TRUE(page->images().isEmpty());
    EXPECT_EQ(page->counterText(), QStringLiteral("0/500"));

    // The contact is trimmed, while the content keeps its trailing blank.
    EXPECT_EQ(feedbackSubmissionText(QStringLiteral(" a@b.c "), QStringLiteral("hi ")),
              QStringLiteral("联系方式: a@b.c\n内容: hi "));
    // A contact of blanks drops both labels and leaves the bare content.
    EXPECT_EQ(feedbackSubmissionText(QStringLiteral("  "), QStringLiteral("hi")), QStringLiteral("hi"));
}

TEST_F(FeedbackPageTest, LeavingDuringTheWaitShowsNoToast) {
    ScopedVirtualClock clock;
    FeedbackPage* page = openPage();
    page->selectType(FeedbackType::other);
    page->contentEdit()->setPlainText(QStringLiteral("text"));
    page->submitButton()->click();
    delete page;
    // 600 ms is past the 500 ms wait, so a submission still alive would have finished and shown
    // its toast by now. The root is asked because the page is gone.
    clock->advance(600ms);
    settle();
    EXPECT_TRUE(ToastUtils::currentText(root).isEmpty());
}

}  // namespace
}  // namespace velora::test
