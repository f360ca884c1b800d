#pragma once
// The MessagePack form of requests and events. Encoding appends to a byte string (several
// messages may share one frame); decoding reads every message of a frame and never throws.
//
// Thread safety: all functions are reentrant.

#include <string>
#include <string_view>
#include <vector>

#include "nexo/protocol/Messages.h"
#include "nexo/protocol/Result.h"

namespace nexo {

void encodeRequest(const Request& request, std::string& out);
void encodeEvent(const Event& event, std::string& out);

// Decodes all messages of one frame (at least one). Refuses frames over limits::maxFrameBytes,
// unknown types, missing or mistyped fields, values other than int32/float32/string and any
// string, key or list past its limit.
Result<std::vector<Request>> decodeRequests(std::string_view frame);
Result<std::vector<Event>> decodeEvents(std::string_view frame);

// Checks a property write against the key, value and count limits (used by both sides, so a
// client can refuse a write before sending it). The error names the limit broken.
Result<void> checkWrite(const PropertyList& properties);

// The byte size a table counts against limits::maxTableBytes.
std::size_t tableBytes(const Table& table);

} // namespace nexo
