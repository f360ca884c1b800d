/*
 * Builds the identity a connect request claims and tells whether a social user id stays out of the
 * guest prefix.
 */
#include "nexo/server/Identity.h"

namespace nexo::server {

MemberIdentity requestedIdentity(const ConnectRequest& request) {
    MemberIdentity who;
    who.nickname = request.nickname;
    // A guest "Ann" without a user id becomes "guest:Ann".
    const std::string& given = request.userId.empty() ? request.nickname : request.userId;
    who.userId = request.authType == AuthType::Guest ? std::string(guestIdPrefix) + given : given;
    return who;
}

bool isSocialUserIdAllowed(std::string_view userId) {
    return !userId.empty() && userId.substr(0, guestIdPrefix.size()) != guestIdPrefix;
}

} // namespace nexo::server
