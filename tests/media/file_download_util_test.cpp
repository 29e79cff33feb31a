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

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(FileDownloadUtil, DownloadsOnceIntoTheFilesFolder) {
    test::HttpFake server;
    server.answer(QStringLiteral("/r"), {200, "pdf-bytes"});
    const QString url = server.origin() + QStringLiteral("/r");
    const std::optional<QString> folder = FileDownloadUtil::sandboxDirectory();
    ASSERT_TRUE(folder);
    for (const QString& name : filesIn(*folder)) QFile::remove(*folder + QLatin1Char('/') + name);

    EXPECT_FALSE(FileDownloadUtil::isFileExist(QStringLiteral("report.pdf"), QStringLiteral("m1")));
    const auto path = test::run(FileDownloadUtil::download(QStringLiteral("report.pdf"), QStringLiteral("m1"), url)).path;
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, *folder + QStringLiteral("/report~m1.pdf"));
    EXPECT_EQ(test::run(FileDownloadUtil::download(QStringLiteral("report.pdf"), QStringLiteral("m1"), url)).path, path);
    EXPECT_EQ(server.seen().size(), 1);
    EXPECT_EQ(FileDownloadUtil::isFileExist(QStringLiteral("report.pdf"), QStringLiteral("m1")), path);
    EXPECT_EQ(test::run(FileDownloadUtil::download(QStringLiteral("README"), QStringLiteral("m1"), url)).path,
              *folder + QStringLiteral("/README~m1"));

    // Hostile names and ids land inside the folder; nothing else is written.
    const QString withNul = QStringLiteral("x") + QChar(0) + QStringLiteral("\n.sh");
    for (const QString& name : {QStringLiteral("../../.bashrc"), QStringLiteral("a/b\\c.desktop"), QString(),
                                QStringLiteral(".."), withNul}) {
        const auto saved = test::run(FileDownloadUtil::download(name, QStringLiteral("../.."), url)).path;
        ASSERT_TRUE(saved) << name.toStdString();
        EXPECT_EQ(QFileInfo(*saved).absolutePath(), *folder) << saved->toStdString();
    }
    for (const QString& name : filesIn(*folder)) {
        EXPECT_FALSE(name.endsWith(QStringLiteral(".tmp"))) << name.toStdString();
        EXPECT_FALSE(name.contains(QLatin1Char('\n'))) << name.toStdString();
    }

    // A body longer than the size its message declares is refused, and says so.
    const MediaDownload over =
        test::run(FileDownloadUtil::download(QStringLiteral("big.pdf"), QStringLiteral("m3"), url, 4));
    EXPECT_FALSE(over);
    EXPECT_EQ(over.failureText(QStringLiteral("文件下载失败")),
              QStringLiteral("文件下载失败：文件大小超过声明的大小，已停止下载"));

    // A failed download leaves nothing behind.
    server.answer(QStringLiteral("/missing"), {404, "no"});
    const int before = int(filesIn(*folder).size());
    EXPECT_FALSE(test::run(FileDownloadUtil::download(QStringLiteral("lost.pdf"), QStringLiteral("m2"),
                                                      server.origin() + QStringLiteral("/missing"))));
    EXPECT_EQ(filesIn(*folder).size(), before);
}

class SaveDialogTest : public ::testing::Test {
protected:
    QWidget window;
    QTemporaryDir dir;

    void SetUp() override {
        window.resize(600, 500);
        window.show();
    }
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
    const QStringList before = filesIn(TempDir::path());
    QCoro::Task<bool> task = FileDownloadUtil::saveToGallery(server.origin() + QStringLiteral("/p.jpg"),
                                                             FileDownloadUtil::SaveKind::Image, &window);
    QFileDialog* dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("保存图片"));
    EXPECT_EQ(filesIn(TempDir::path()).size(), before.size() + 1);
    dialog->reject();
    ASSERT_TRUE(test::waitUntil([&]() { return task.isReady(); }));
    EXPECT_FALSE(test::run(std::move(task)));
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

    EXPECT_FALSE(test::run(FileDownloadUtil::saveToGallery(dir.filePath(QStringLiteral("gone.jpg")),
                                                           FileDownloadUtil::SaveKind::Image, &window)));
    EXPECT_EQ(ToastUtils::currentText(&window), QStringLiteral("文件不存在"));
}

}  // namespace
