// Matchmaking of a session when several nodes share a directory: every claim is asked of the
// shared directory (its answer comes on the directory's thread and is posted back to the session's
// loop), a seat in another node's room is answered with a redirect, and a node's own rooms are
// entered as on a single node.
#include <atomic>

#include "nexo/server/Directory.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/RoomHost.h"
#include "nexo/server/SessionCore.h"
#include "nexo/server/SessionLoop.h"
#include "nexo/server/SharedDirectory.h"

namespace nexo::server {

namespace {
constexpr const char* unavailableText = "the shared directory cannot be reached just now; retry";
}

void SessionCore::sharedJoinRandom(JoinRandomRequest& r) {
    if (m_claiming)
        return fail(r.requestId, ErrorCode::AlreadyInRoom, "a join is under way");
    auto buckets = Directory::randomBuckets(m_matchScope, r.expected, r.maxPlayers);
    if (buckets.empty())
        return fail(r.requestId, ErrorCode::NoMatch, "no open room matches");
    m_claiming = true;
    m_server.shared->claimRandom(std::move(buckets), m_identity.userId,
                                 [self = shared_from_this(), rid = r.requestId](SharedClaim claim) {
                                     self->m_loop.post([self, rid, claim = std::move(claim)]() mutable {
                                         self->onSharedClaim(rid, claim, nullptr, {});
                                     });
                                 });
}

void SessionCore::sharedCreate(CreateRoomRequest& r) {
    if (m_claiming)
        return fail(r.requestId, ErrorCode::AlreadyInRoom, "a join is under way");
    auto& loop = m_loop;
    auto& directory = m_server.directory;
    auto& metrics = m_server.metrics;
    // The room is built here first, so that a client sent to it by another node finds it; when
    // the shared directory answers with a twin instead, it is dropped unseen.
    auto reserved =
        directory.reserve(m_matchScope, r.options, RoomCreator{m_peerId, m_identity.userId, m_source},
                          [&](const std::string& name, const RoomOptions& options) {
                              return loop.makeRoom(name, options, directory, metrics);
                          });
    if (reserved.refusal)
        return fail(r.requestId, reserved.refusal->code, reserved.refusal->message);
    auto record = directory.record(reserved.name);
    if (!record)
        return fail(r.requestId, ErrorCode::NoSuchRoom, "the room has just closed");
    m_claiming = true;
    m_server.shared->claimOrCreate(
        Directory::twinBucket(m_matchScope, r.options), std::move(*record), m_identity.userId,
        [self = shared_from_this(), rid = r.requestId, room = reserved.room,
         name = reserved.name](SharedClaim claim) {
            self->m_loop.post([self, rid, room, name, claim = std::move(claim)]() mutable {
                self->onSharedClaim(rid, claim, room, name);
            });
        });
}

void SessionCore::onSharedClaim(std::int32_t requestId, SharedClaim& claim,
                                const std::shared_ptr<RoomHost>& reserved, const std::string& reservedName) {
    m_claiming = false;
    auto& directory = m_server.directory;
    if (reserved && claim.outcome != SharedClaim::Outcome::Created)
        directory.dropReserved(reservedName); // a twin was joined, or the directory was away
    using Outcome = SharedClaim::Outcome;
    if (m_closed) {
        // Nobody is there to take the seat: it goes back.
        if (claim.outcome == Outcome::Here)
            m_server.shared->giveBack(claim.room);
        if (claim.outcome == Outcome::Created) {
            directory.releaseSeat(claim.room);
            if (directory.removeIfEmpty(claim.room) && reserved)
                reserved->shutdown();
        }
        return;
    }
    switch (claim.outcome) {
    case Outcome::NoMatch:
        return fail(requestId, ErrorCode::NoMatch, "no open room matches");
    case Outcome::Unavailable:
        return fail(requestId, ErrorCode::Unavailable, unavailableText);
    case Outcome::Created:
        return enter(reserved, true, requestId);
    case Outcome::Here: {
        auto room = directory.admitClaimed(claim.room);
        if (!room)
            return fail(requestId, ErrorCode::NoSuchRoom, "the room has just closed");
        return enter(room, false, requestId);
    }
    case Outcome::Elsewhere:
        m_server.metrics.redirects.fetch_add(1, std::memory_order_relaxed);
        return reply(RedirectEvent{requestId, claim.url, claim.room, claim.ticket});
    }
}

void SessionCore::handleInMaster(JoinRoomRequest& r, Clock::time_point) {
    if (m_room || m_claiming)
        return fail(r.requestId, ErrorCode::AlreadyInRoom, "leave the current room first");
    if (!m_server.shared)
        return fail(r.requestId, ErrorCode::NoSuchRoom, "this node shares no directory");
    m_claiming = true;
    m_server.shared->takeTicket(
        r.room, r.ticket, m_identity.userId, [self = shared_from_this(), r](bool taken) {
            self->m_loop.post([self, r, taken] {
                self->m_claiming = false;
                auto& directory = self->m_server.directory;
                if (!taken) {
                    if (!self->m_closed)
                        self->fail(r.requestId, ErrorCode::NoSuchRoom,
                                   "that seat is no longer held; join again");
                    return;
                }
                auto room = directory.admitClaimed(r.room);
                if (!room) {
                    // Gone here (its removal is on its way to the shared directory) or full here: then
                    // the shared directory counted a seat too few, and keeping this claim's seat
                    // counted puts that right, where giving it back would offer the room again.
                    if (!self->m_closed)
                        self->fail(r.requestId, ErrorCode::NoSuchRoom, "the room has just closed");
                    return;
                }
                if (self->m_closed)
                    return directory.releaseSeat(r.room);
                self->enter(room, false, r.requestId);
            });
        });
}

void SessionCore::sharedRejoin(RejoinRequest& r) {
    if (m_claiming)
        return fail(r.requestId, ErrorCode::AlreadyInRoom, "a join is under way");
    m_claiming = true;
    m_server.shared->locate(r.room,
                            [self = shared_from_this(), rid = r.requestId, room = r.room](std::string url) {
                                self->m_loop.post([self, rid, room, url] {
                                    self->m_claiming = false;
                                    if (self->m_closed)
                                        return;
                                    if (url.empty() || url == self->m_server.shared->url())
                                        return self->fail(rid, ErrorCode::RejoinRefused, "no such room");
                                    self->m_server.metrics.redirects.fetch_add(1, std::memory_order_relaxed);
                                    self->reply(RedirectEvent{rid, url, room, {}});
                                });
                            });
}

} // namespace nexo::server
