/*
 * Hands uploads to whichever uploader is installed, or else to a default one that forwards each
 * call with its arguments unchanged to FileUploadUtil::uploadSelectedFile.
 */
#include "shared/media/file_uploader.h"

namespace velora {

namespace {

class ObjectStoreUploader final : public FileUploader {
public:
    QCoro::Task<FileUploadResult> upload(QString fileName, QString localPath,
                                         FileUploadUtil::ProgressCallback onProgress, QString type) override {
        return FileUploadUtil::uploadSelectedFile(std::move(fileName), std::move(localPath), std::move(onProgress),
                                                  std::move(type));
    }
};

ObjectStoreUploader& defaultUploader() {
    static ObjectStoreUploader uploader;
    return uploader;
}

// Borrowed, not owned: nothing here deletes it, so an uploader must stay alive for as long as it
// is installed.
FileUploader* installed = nullptr;

}  // namespace

FileUploader& FileUploader::instance() { return installed ? *installed : defaultUploader(); }

void FileUploader::install(FileUploader* uploader) { installed = uploader; }

}  // namespace velora
