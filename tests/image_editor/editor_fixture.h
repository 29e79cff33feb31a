/*
 * Gives image editor tests a shown and loaded editor to work on. A derived fixture supplies the
 * picture; SetUp saves it as a PNG in a temporary directory, opens the editor on it and waits for
 * loading to end, so a test body can use the canvas and the buttons at once.
 */
#pragma once

#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/image_editor.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace velora::test {

// An editor over a picture of the test's making, shown at 800 × 600 and
// loaded.
class EditorFixture : public ::testing::Test {
protected:
    virtual QImage picture() const = 0;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(picture().save(path_));
        editor_ = std::make_unique<ImageEditor>(path_);
        editor_->resize(800, 600);
        editor_->show();
        // The loading text shows until the picture is read.
        auto* loading = editor_->findChild<QLabel*>(QStringLiteral("editorLoading"));
        ASSERT_TRUE(loading);
        EXPECT_EQ(loading->text(), QStringLiteral("正在初始化编辑器..."));
        // The loading text is checked before this wait, during which the picture finishes loading.
        ASSERT_TRUE(waitUntil([this] { return editor_->isLoaded(); }));
    }

    QAbstractButton* button(const QString& name) const {
        auto* b = editor_->findChild<QAbstractButton*>(name);
        EXPECT_TRUE(b) << name.toStdString();
        return b;
    }

    QAbstractButton* buttonWithText(const QString& text) const {
        // Hidden buttons are passed over, so one with the same text in a panel not on show isn't
        // picked.
        for (QAbstractButton* b : editor_->findChildren<QAbstractButton*>())
            if (b->text() == text && b->isVisible()) return b;
        ADD_FAILURE() << "no visible button " << text.toStdString();
        return nullptr;
    }

    // A left-button drag across the canvas, in view coordinates.
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        // A scrolling view gets its mouse events on the viewport, not on the view itself.
        QWidget* viewport = editor_->canvas()->viewport();
        QTest::mousePress(viewport, button, {}, from);
        // A stop halfway makes the drag more than a single jump.
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, button, {}, to);
    }

    // Declared before the editor and so destroyed after it: the file outlives the editor.
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<ImageEditor> editor_;
};

}  // namespace velora::test
