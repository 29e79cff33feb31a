// Creation of messages: they get a new id here and live on this device until sent.
#include "platform/chat_sdk/sdk_message_manager.h"

#include "platform/chat_sdk/sdk_json_util.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

namespace velora {

namespace {
// Awaits an SdkPostedResume before handing over a result that is already known, so a create method
// that needs no service call still answers after a wait. The result is taken by value because it
// has to live in the coroutine frame across that wait.
QCoro::Task<SdkResult<SdkMessage>> answerLater(SdkResult<SdkMessage> result) {
    SdkPostedResume resume;
    co_await resume;
    co_return result;
}

// data stays unset in a refusal, so the code has to be looked at before the message is read.
SdkResult<SdkMessage> refused(int code, const QString& desc) {
    SdkResult<SdkMessage> r;
    r.code = code;
    r.desc = desc;
    return r;
}

// Sets the fields shared by the messages made here and always sets data, which is why the callers
// dereference it without a test. The caller still has to add the element that matches elemType;
// userID and groupID stay empty until deliver takes them from the send arguments.
SdkResult<SdkMessage> created(const SdkClient& client, int elemType) {
    SdkMessage m;
    m.msgID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.elemType = elemType;
    m.sender = client.loginUser();
    m.isSelf = true;
    m.status = SDK_MSG_STATUS_SENDING;
    // Device time for now: after a successful send, the message built from the service's answer
    // takes this one's place.
    m.timestamp = Clock::instance().nowSecs();
    SdkResult<SdkMessage> r;
    r.data = m;
    return r;
}

// A forwarded or merged message as the service prepared it, owned by this user.
SdkMessage preparedOf(const QJsonValue& v) {
    // fromJson leaves the image path empty, and deliver reads an empty path with a non-empty image
    // list as a forwarded image that needs no upload.
    SdkMessage m = SdkMessage::fromJson(v.toObject());
    m.isSelf = true;
    m.status = SDK_MSG_STATUS_SENDING;
    m.localCustomInt = 0;
    m.localCustomData.clear();
    return m;
}
}  // namespace

QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::createTextMessage(QString text) {
    if (!client_.isInitialised()) return answerLater(refused(SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk not init")));
    auto r = created(client_, SDK_ELEM_TYPE_TEXT);
    r.data->textElem = SdkTextElem{text};
    return answerLater(r);
}

QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::createTextAtMessage(QString text, QStringList atUserList) {
    if (!client_.isInitialised()) return answerLater(refused(SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk not init")));
    auto r = created(client_, SDK_ELEM_TYPE_TEXT);
    r.data->textElem = SdkTextElem{text};
    r.data->groupAtUserList = atUserList;
    return answerLater(r);
}

QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::createImageMessage(QString imagePath) {
    if (!client_.isInitialised()) return answerLater(refused(SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk not init")));
    const QFileInfo info(imagePath);
    if (imagePath.isEmpty() || !info.isFile() || !info.isReadable())
        return answerLater(refused(SDK_ERR_FILE_NOT_FOUND, QStringLiteral("file not found")));
    // size() does not decode the pixels, so a large picture is cheap to check. A format that
    // cannot tell its size this way is refused as well.
    QImageReader reader(imagePath);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return answerLater(refused(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("not an image")));
    auto r = created(client_, SDK_ELEM_TYPE_IMAGE);
    // One entry of type 0 with no url yet: a 2,000 byte file of 80 by 60 pixels gives {0, "", 80,
    // 60, 2000}. The absolute path still holds at a later resend if the working directory changes.
    // The byte limit is checked at upload, not here.
    r.data->imageElem = SdkImageElem{info.absoluteFilePath(), {SdkImage{0, {}, size.width(), size.height(), info.size()}}};
    return answerLater(r);
}

QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::createCustomMessage(QString data, QString description,
                                                                          QString extension) {
    if (!client_.isInitialised()) return answerLater(refused(SDK_ERR_SDK_NOT_INIT, QStringLiteral("sdk not init")));
    auto r = created(client_, SDK_ELEM_TYPE_CUSTOM);
    r.data->customElem = SdkCustomElem{data, description, extension};
    return answerLater(r);
}

QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::createForwardMessage(QString msgID) {
    return client_.call(QStringLiteral("message.createForward"), QJsonObject{{QStringLiteral("msgID"), msgID}},
                        &preparedOf);
}

QCoro::Task<SdkResult<SdkMessage>> SdkMessageManager::createMergerMessage(QStringList msgIDList, QString title,
                                                                          QStringList abstractList,
                                                                          QString compatibleText) {
    return client_.call(QStringLiteral("message.createMerger"),
                        QJsonObject{{QStringLiteral("msgIDList"), SdkJson::fromStrings(msgIDList)},
                                    {QStringLiteral("title"), title},
                                    {QStringLiteral("abstractList"), SdkJson::fromStrings(abstractList)},
                                    {QStringLiteral("compatibleText"), compatibleText}},
                        &preparedOf);
}

}  // namespace velora
