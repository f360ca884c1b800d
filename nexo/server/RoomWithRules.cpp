// The room's side of its rules: starting them, asking them about writes, applying what they write
// and calling their join, leave and timer hooks. Room.cpp calls in here only when the room has
// rules, so a room without them runs exactly as before.
#include <algorithm>

#include "nexo/server/Directory.h"
#include "nexo/server/Log.h"
#include "nexo/server/Metrics.h"
#include "nexo/server/Room.h"
#include "nexo/server/rules/RuleBook.h"

namespace nexo::server {

// Finds the rule set named in the room's options, builds the rules and runs their create hook. It
// ends with either a reason in m_rulesRefusal or the hook's writes merged into the table.
// m_options.rules must hold a value, since it is dereferenced untested.
void Room::startRules() {
    const rules::RuleBook* book = m_directory.ruleBook();
    const rules::RuleSet* set = book ? book->find(*m_options.rules) : nullptr;
    if (!set) {
        m_rulesRefusal = "this node has no rule set \"" + *m_options.rules + "\"";
        return;
    }
    std::string error;
    m_rules = rules::RoomRules::make(*set, *this, error);
    if (!m_rules) {
        m_metrics.rulesStopped.fetch_add(1, std::memory_order_relaxed);
        logLine("rules " + set->name + " in room " + m_name + ": cannot start: " + error);
        m_rulesRefusal = "the room's rules cannot start";
        return;
    }
    // The creator's initial table may hold owned keys (a stake fixed at creation): on_create sees
    // it and refuses what it does not accept.
    const auto created = m_rules->onCreate();
    afterHook(created, "on_create");
    if (created.outcome == rules::Outcome::Refused)
        m_rulesRefusal = created.reason;
    else if (created.outcome == rules::Outcome::Stopped)
        m_rulesRefusal = "the room's rules stopped";
    if (m_rulesRefusal) {
        // Called only to empty the queue: a refused creation must not leave the hook's writes
        // waiting for a later applyRuleWrites().
        m_rules->takeWrites();
        return;
    }
    // Nobody is in the room yet: what the create hook wrote is simply the table members find.
    for (auto& w : m_rules->takeWrites())
        if (w.actor == 0 && fitsLimits(m_properties, w.properties))
            mergeInto(m_properties, w.properties);
}

// A target of 0 means the room's table, any other number a player's. The first owned key refuses
// the whole list, and true tells the caller that the peer has its answer and nothing may be
// applied.
bool Room::refusesOwned(const std::shared_ptr<Peer>& peer, std::int32_t requestId, std::int32_t target,
                        const PropertyList& props) {
    for (const auto& [key, value] : props)
        if (target == 0 ? m_rules->ownsRoomKey(key) : m_rules->ownsPlayerKey(key)) {
            refuse(peer, requestId, ErrorCode::ServerOwned,
                   "\"" + key + "\" is written by the room's rules only");
            return true;
        }
    return false;
}

// Returns the properties to apply, either the member's own or the hook's replacement. Nothing
// returned means that the writer has already been answered and the write must be dropped.
std::optional<PropertyList> Room::judgeWrite(const std::shared_ptr<Peer>& peer, std::int32_t requestId,
                                             std::int32_t writer, std::int32_t target,
                                             const PropertyList& props) {
    auto verdict = m_rules->onWrite(writer, target, props);
    afterHook(verdict, "on_write");
    switch (verdict.outcome) {
    case rules::Outcome::Refused:
        refuse(peer, requestId, ErrorCode::RuleRefused, std::move(verdict.reason));
        // A hook that refuses may still have written something itself, and those writes go out
        // after the refusal.
        applyRuleWrites();
        return std::nullopt;
    case rules::Outcome::Stopped:
        refuse(peer, requestId, ErrorCode::RulesStopped, "the room's rules stopped: " + verdict.reason);
        return std::nullopt;
    case rules::Outcome::Done:
        break;
    }
    if (verdict.replaced) {
        for (const auto& [key, value] : *verdict.replaced)
            if (target == 0 ? m_rules->ownsRoomKey(key) : m_rules->ownsPlayerKey(key)) {
                // The hook may write owned keys, but through room.set, as the rules, not in the
                // member's name.
                refuse(peer, requestId, ErrorCode::RulesStopped,
                       "the room's rules put the owned key \"" + key + "\" in a member's write");
                // The hook's own writes go too, so a rejected replacement leaves no half of its
                // work behind.
                m_rules->takeWrites();
                return std::nullopt;
            }
        return std::move(*verdict.replaced);
    }
    return props;
}

void Room::afterHook(const rules::HookResult& result, const char* hook) {
    if (result.outcome != rules::Outcome::Stopped)
        return;
    m_metrics.rulesStopped.fetch_add(1, std::memory_order_relaxed);
    logLine("rules " + m_rules->ruleSet().name + " in room " + m_name + ": " + hook +
            " stopped: " + result.reason);
}

// Applies the queued writes in order, each one merged and then broadcast. A given origin marks the
// events as notifications; the default one does not.
void Room::applyRuleWrites(Clock::time_point origin) {
    for (auto& w : m_rules->takeWrites()) {
        Table* table = &m_properties;
        if (w.actor != 0) {
            Member* m = findByActor(w.actor);
            if (!m) {
                rulesLog("set_player: no member " + std::to_string(w.actor));
                continue;
            }
            table = &m->info.properties;
        }
        // The limits are checked against the table being written, and a write goes in whole or not
        // at all. Later writes in the queue are still tried.
        if (!fitsLimits(*table, w.properties)) {
            rulesLog("a write would exceed the table's limits; left out");
            continue;
        }
        mergeInto(*table, w.properties);
        if (w.actor == 0) {
            // Worked out before the broadcast, because the properties are moved into the event
            // there.
            bool listed = false;
            for (const auto& [k, v] : w.properties)
                listed = listed || std::count(m_options.lobbyProperties.begin(),
                                              m_options.lobbyProperties.end(), k) > 0;
            // Excluding actor 0 excludes nobody, as actor numbers start at 1: the member whose
            // request triggered the hook gets the event too.
            broadcast(RoomPropertiesEvent{0, std::move(w.properties)}, 0, origin,
                      origin != Clock::time_point{});
            if (listed)
                syncDirectory();
        } else {
            broadcast(PlayerPropertiesEvent{w.actor, 0, std::move(w.properties)}, 0, origin,
                      origin != Clock::time_point{});
        }
    }
}

void Room::ruleJoined(std::int32_t actor, bool isRejoin) {
    const Member* m = findByActor(actor);
    if (!m)
        return;
    afterHook(m_rules->onJoin(m->info, isRejoin), "on_join");
    applyRuleWrites();
}

void Room::ruleLeft(std::int32_t actor, bool becameInactive) {
    afterHook(m_rules->onLeave(actor, becameInactive), "on_leave");
    applyRuleWrites();
}

std::optional<Clock::time_point> Room::ruleDeadline() const {
    const auto at = m_rules->timerAt();
    if (!at)
        return std::nullopt;
    // The rules' timer counts seconds from the room's epoch. Rounding up keeps the deadline from
    // falling before it: with 1 ms ticks, 2.0004 s becomes 2001 ms, while cutting off would give
    // 2000 ms, when the timer is not yet due.
    return m_epoch + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(*at));
}

void Room::ruleTimer(Clock::time_point now) {
    const auto due = ruleDeadline();
    // The deadline is worked out afresh, so a call that comes early, or after the timer was
    // cleared, does nothing.
    if (!due || *due > now || m_finished)
        return;
    afterHook(m_rules->onTimer(), "on_timer");
    applyRuleWrites();
}

double Room::rulesNow() const {
    // Uses the latest time the room was given instead of reading the clock, so time stands still
    // for a hook while it runs.
    return serverTime(m_now);
}

// Copies every seat, inactive ones included, into one reused buffer. The next call overwrites it,
// so the returned reference must not be kept.
const std::vector<MemberInfo>& Room::rulesMembers() const {
    m_memberView.clear();
    for (const auto& m : m_members)
        m_memberView.push_back(m.info);
    return m_memberView;
}

// The pointer leads into m_members and holds only until that vector changes.
const MemberInfo* Room::rulesMember(std::int32_t actor) const {
    for (const auto& m : m_members)
        if (m.info.actor == actor)
            return &m.info;
    return nullptr;
}

void Room::rulesLog(std::string_view line) {
    // The rules are not assigned yet while RoomRules::make() runs, though it already has this
    // room; a line logged then carries "?" as the name.
    logLine("rules " + (m_rules ? m_rules->ruleSet().name : std::string("?")) + " in room " + m_name + ": " +
            std::string(line));
}

} // namespace nexo::server
