#pragma once

#include "shared/media/file_upload_util.h"

#include <QString>

#include <QCoroTask>

namespace velora {

// The upload the chat's media sends go through: by default the object-store
// upload of FileUploadUtil. Tests install one that reports chosen progress,
// fails, or answers without a URL.
class FileUploader {
public:
    virtual ~FileUploader() = default;

    // As FileUploadUtil::uploadSelectedFile.
    virtual QCoro::Task<FileUploadResult> upload(QString fileName, QString localPath,
                                                 FileUploadUtil::ProgressCallback onProgress, QString type) = 0;

    static FileUploader& instance();
    // Tests only: installs another uploader (nullptr restores the default).
    static void install(FileUploader* uploader);
};

}  // namespace velora
