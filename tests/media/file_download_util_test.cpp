/*
 * Drives saving a picture or video through the save dialog, with a real window as its parent. Each
 * test starts saveToGallery as a task, waits for the dialog to appear under that window, answers
 * it as a user would, and then waits for the task to finish. The outcome is read from the returned
 * bool, from the files on disk and from the toast shown on the window.
 */
#include "shared/media/file_download_util.h"
#include "shared/utils/temp_dir.h"
#include "shared/utils/toast_utils.h"

#include "media_fakes.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

using namespace velora;

namespace {

// Hidden files are listed too, so a temporary file with a leading dot would still be noticed. The
// list is sorted by name, which lets two listings be compared directly.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

class SaveDialogTest : public ::testing::Test {
protected:
    QWidget window;
    QTemporaryDir dir;

    void SetUp() override {
        window.resize(600, 500);
        window.show();
    }
    // Finds the dialog only if it is a descendant of window, so saveToGallery has to be given that
    // window as parent. Callers check the result for null before using it.
    QFileDialog* waitForDialog() {
        QFileDialog* dialog = nullptr;
        test::waitUntil([&]() {
            dialog = window.findChild<QFileDialog*>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
};

TEST_F(SaveDialogTest, CancelReturnsFalseWithoutToastAndRemovesTheTemporaryDownload) {
    test::HttpFake server;
    server.answer(QStringLiteral("/p.jpg"), {200, "jpeg-bytes"});
    // Taken before the save starts, since the folder may already hold other files. The checks
    // compare against this list and don't expect an empty folder.
    const QStringList before = filesIn(TempDir::path());
    QCoro::Task<bool> task = FileDownloadUtil::saveToGallery(server.origin() + QStringLiteral("/p.jpg"),
                                                             FileDownloadUtil::SaveKind::Image, &window);
    QFileDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("保存图片"));
    // The download is already complete in the temporary folder while the dialog is open, which is
    // why a cancel has something to remove.
    EXPECT_EQ(filesIn(TempDir::path()).size(), before.size() + 1);
    dialog->reject();
    ASSERT_TRUE(test::waitUntil([&]() { return task.isReady(); }));
    EXPECT_FALSE(test::run(std::move(task)));
    // This text was set before the user chose, so finding it still there shows that the cancel put
    // up no toast of its own.
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("文件保存中..."));
    EXPECT_EQ(filesIn(TempDir::path()), before);
}

TEST_F(SaveDialogTest, LocalSourceIsCopiedWhereTheUserChose) {
    const QString source = dir.filePath(QStringLiteral("clip.mp4"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("clip");
    }
    const QString target = dir.filePath(QStringLiteral("chosen.mp4"));
    QCoro::Task<bool> task =
        FileDownloadUtil::saveToGallery(QStringLiteral("file://") + source, FileDownloadUtil::SaveKind::Video, &window);
    QFileDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->selectFile(target);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept is protected
    ASSERT_TRUE(test::waitUntil([&]() { return task.isReady(); }));
    EXPECT_TRUE(test::run(std::move(task)));
    QFile copied(target);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "clip");
    // The toast names the place the dialog pointed at, not a folder of its own.
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("视频已保存到：") + QDir::toNativeSeparators(target));

    // A plain path without the file scheme. Nothing here answers a dialog, so the call has to end
    // by itself when the source is missing.
    EXPECT_FALSE(test::run(FileDownloadUtil::saveToGallery(dir.filePath(QStringLiteral("gone.jpg")),
                                                           FileDownloadUtil::SaveKind::Image, &window)));
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("文件不存在"));
}

}  // namespace
