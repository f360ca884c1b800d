#pragma once
// The social token check's HTTP exchange: a GET of the verification address with the token
// appended, 5 s for all of it. The decision itself is tokenAnswerConfirms() (SocialToken.h).
//
// Thread safety: call on the loop's thread; `done` runs there, once.

#include <functional>
#include <string>

#include "nexo/server/SocialToken.h"

namespace boost::asio {
class io_context;
}

namespace nexo::server {

void startTokenCheck(boost::asio::io_context& io, const HttpUrl& url, const std::string& token,
                     const std::string& userId, std::function<void(bool)> done);

} // namespace nexo::server
