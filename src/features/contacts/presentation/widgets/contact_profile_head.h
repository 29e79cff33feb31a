#pragma once

#include "domain/contacts/contact.h"

#include <QString>

class QWidget;

namespace velora {

// A user's head: the avatar (68) beside three selectable plain-text lines,
// the trimmed remark (else the display name), "昵称：" with the trimmed
// nickname (else the display name) and "Velora号：" with `number`. The lines
// are named `prefix` + "Name", "Nickname" and "Number"; each is cut with an
// ellipsis to the width the head is given and carries its whole text in its
// tool-tip.
QWidget* contactProfileHead(QWidget* parent, const Contact& contact, const QString& number, const QString& prefix,
                            int nameFontPx = 20);

}  // namespace velora
