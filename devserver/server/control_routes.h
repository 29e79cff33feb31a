#pragma once

namespace velora::devserver {

class ApiServer;
class FeedSigner;
class ServerClock;
class SessionTable;
class SiteContent;

// The control API under "/control", for tests and demonstrations on this
// machine only: mint a token, move the server clock, set the version file and
// the update feed, read the feed's public key.
void installControlRoutes(ApiServer& api, SessionTable& sessions, ServerClock& clock, SiteContent& site,
                          const FeedSigner& feedSigner);

}  // namespace velora::devserver
