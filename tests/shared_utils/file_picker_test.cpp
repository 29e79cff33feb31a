#include "shared/utils/file_picker.h"

#include "core/storage/user_storage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace velora {
namespace {

class PickerFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserStorage::instance().init();
        UserStorage::instance().setLastFileFolder(QString());
        // The program runs from a folder of its own, never where a picker opens.
        QDir::setCurrent(work.path());
    }
    void TearDown() override {
        UserStorage::instance().setLastFileFolder(QString());
        QDir::setCurrent(QDir::tempPath());
    }
    QTemporaryDir work;
};

TEST_F(PickerFolderTest, FirstDialogsOpenInHomeOrTheirKindsFolder) {
    const QString home = QDir::homePath();
    EXPECT_EQ(pickerStartFolder(PickerFolder::files), home);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(pickerStartFolder(PickerFolder::pictures), QDir(pictures).exists() ? pictures : home);
    for (PickerFolder kind : {PickerFolder::files, PickerFolder::pictures, PickerFolder::saving})
        EXPECT_NE(pickerStartFolder(kind), work.path());
}

TEST_F(PickerFolderTest, TheFolderLastChosenInComesBackUntilItIsGone) {
    QTemporaryDir chosen;
    const QString file = chosen.filePath(QStringLiteral("照片.png"));
    rememberPickerFolder(file);
    for (PickerFolder kind : {PickerFolder::files, PickerFolder::pictures, PickerFolder::saving})
        EXPECT_EQ(pickerStartFolder(kind), chosen.path());
    // A relative path names no folder to remember.
    rememberPickerFolder(QStringLiteral("photo.png"));
    EXPECT_EQ(pickerStartFolder(PickerFolder::files), chosen.path());

    chosen.remove();
    EXPECT_EQ(pickerStartFolder(PickerFolder::files), QDir::homePath());
}

}  // namespace
}  // namespace velora
