#pragma once

// The friend list the contacts benchmarks run on: Chinese, Latin and digit
// names, every third with a remark, every fifth with a full remark, each with
// a public account number.
#include "domain/contacts/contact.h"

#include <QList>
#include <QStringList>

namespace velora::bench {

inline QList<Contact> sampleFriends(int count) {
    const QStringList surnames{"王", "李", "张", "刘", "陈", "杨", "Anna", "Ben", "Chloe", "7up", "曾", "欧阳"};
    QList<Contact> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.userID = QStringLiteral("user_%1").arg(i);
        c.nickName = surnames.at(i % surnames.size()) + QString::number(i);
        if (i % 3 == 0) c.remark = QStringLiteral("Remark %1").arg(i);
        if (i % 5 == 0) c.friendCustomInfo.insert(QStringLiteral("Remark"), QStringLiteral("Full remark of %1").arg(i));
        c.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("velora_%1").arg(i * 7));
        out.append(c);
    }
    return out;
}

}  // namespace velora::bench
