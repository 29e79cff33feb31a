#pragma once

#include <QString>

namespace velora::devserver {

class ApiServer;
class ServerClock;
class UploadSigner;

// The file server under "/file": "/files" hands out a pre-signed upload URL of
// the object store (bucket host `bucketOrigin`) for one new key, "/file-types"
// the size limits. Both need a bearer token.
void installFileRoutes(ApiServer& api, const UploadSigner& signer, const ServerClock& clock,
                       const QString& bucketOrigin);

}  // namespace velora::devserver
