/*
 * Decodes each frame sent to this member and appends its events to one list, so a test can ask
 * later what arrived and in what order. Typed reads copy the matching events out; nothing here
 * clears the list, so callers compare counts before and after a step.
 */
#pragma once
// A room member as an in-memory peer that keeps every event it is sent, decoded, in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <variant>
#include <vector>

#include "nexo/protocol/Codec.h"
#include "nexo/server/Room.h"

namespace nexo::server::testing {

class RecordingPeer : public Peer {
  public:
    explicit RecordingPeer(std::uint64_t id) : m_id(id) {}
    std::uint64_t peerId() const override { return m_id; }
    void send(OutFramePtr frame) override {
        auto decoded = decodeEvents(frame->bytes);
        // A fatal assertion returns from send(), so value() is not read after a failed decode.
        ASSERT_TRUE(decoded.ok());
        for (auto& e : decoded.value())
            events.push_back(std::move(e));
    }
    void detached(const void*) override { ++detachCount; }
    template <typename E> std::vector<E> all() const {
        std::vector<E> out;
        for (const auto& e : events)
            if (auto* x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }
    std::vector<ErrorCode> errors() const {
        std::vector<ErrorCode> out;
        for (const auto& e : all<ErrorEvent>())
            out.push_back(e.code);
        return out;
    }
    std::vector<Event> events;
    int detachCount = 0;

  private:
    std::uint64_t m_id;
};

} // namespace nexo::server::testing
