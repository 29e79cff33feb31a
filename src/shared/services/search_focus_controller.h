#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velora {

// Holds the search field of the list page that the shell shows, so that the
// shell can focus and unfocus it whichever list is there.
class SearchFocusController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The list page attaches its search field (nullptr detaches).
    void attach(QWidget* field) { field_ = field; }
    // Detaches `field` only while it is the attached one, so that a field
    // going away does not detach one attached after it.
    void release(const QWidget* field) {
        if (field_ == field) field_ = nullptr;
    }
    QWidget* field() const { return field_; }

    // When there is a field that can take the focus: takes the focus from
    // whatever holds it and, after the next frame, gives it to the field if
    // it can still take it and has not got it. false without such a field.
    bool focusSearchBar();
    // Takes the focus from the field if there is one.
    void unfocus();
    bool hasFocus() const;

private:
    static bool canTakeFocus(const QWidget* field);
    QPointer<QWidget> field_;
};

}  // namespace velora
