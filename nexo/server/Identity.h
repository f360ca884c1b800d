#pragma once
// Who a connecting session says it is. Guests and socially verified users live in separate id
// spaces: a guest's user id is what it gave (or its nickname) under the prefix "guest:", and a
// social user id in that space is refused, so a guest can never hold an id that social sign-in
// owns, however it names itself.
//
// Thread safety: pure functions.

#include <string_view>

#include "nexo/protocol/Messages.h"
#include "nexo/server/Room.h"

namespace nexo::server {

constexpr std::string_view guestIdPrefix = "guest:";

// The identity a connect asks for, before any check: for a guest the final one; for a social
// login the user id still to be confirmed (isVerified stays false until it is).
MemberIdentity requestedIdentity(const ConnectRequest& request);

// False for a social user id the guest space owns.
bool isSocialUserIdAllowed(std::string_view userId);

} // namespace nexo::server
