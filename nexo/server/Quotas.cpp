/*
 * Counts open connections per user id and per address, paces room creates with token buckets, and
 * measures the process's resident memory against a budget. Users and addresses go through the same
 * locked helpers, one mutex guarding both maps and the idle list. An open makes or reuses a
 * record, a create draws tokens from it, and the last close either erases it or queues it until
 * its bucket has refilled. Opens and closes also do a little of that cleanup, so no timer is
 * needed. Memory sampling is separate and uses atomics instead of the mutex.
 */
#include "nexo/server/Quotas.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace nexo::server {

// ---- connections and creates ----------------------------------------------------------------
void Quotas::refill(const Kind& kind, Holder& h, Clock::time_point now) {
    // Tokens are brought up to date only when a record is looked at. With rate 2 and burst 10, 3
    // tokens become 7 after two seconds, and after five seconds the sum of 13 is capped at 10.
    const double elapsed = std::chrono::duration<double>(now - h.refilled).count();
    if (elapsed > 0)
        h.tokens = std::min(kind.burst, h.tokens + elapsed * kind.rate);
    // Never moves backwards: callers read the clock before taking the mutex, so an older time can
    // arrive after a newer one and must not credit the same interval twice.
    h.refilled = std::max(h.refilled, now);
}

bool Quotas::openLocked(Kind& kind, const std::string& key, Clock::time_point now) {
    auto [it, isNew] = kind.holders.try_emplace(key);
    Holder& h = it->second;
    if (isNew) {
        // Only a new key starts with a full bucket; a record still waiting in the idle list keeps
        // its spent tokens.
        h.tokens = kind.burst;
        h.refilled = now;
    }
    if (h.connections >= kind.maxConnections)
        return false;
    ++h.connections;
    return true;
}

void Quotas::closeLocked(Kind& kind, const std::string& key, Clock::time_point now) {
    auto it = kind.holders.find(key);
    // A close without a matching open is ignored, which keeps the unsigned count from wrapping
    // below zero.
    if (it == kind.holders.end() || it->second.connections == 0)
        return;
    Holder& h = it->second;
    if (--h.connections > 0)
        return;
    refill(kind, h, now);
    if (h.tokens >= kind.burst || kind.rate <= 0) {
        kind.holders.erase(it);
        return;
    }
    // Kept until its bucket is full again: reconnecting must not renew the rate.
    const auto wait = std::chrono::duration<double>((kind.burst - h.tokens) / kind.rate);
    // With burst 10, rate 2 and 4 tokens left, the record is due in 3 seconds. The key is stored
    // rather than an iterator, since the record may be erased or reopened before then.
    m_idle.push_back({&kind, key, now + std::chrono::duration_cast<Clock::duration>(wait)});
}

void Quotas::sweepLocked(Clock::time_point now) {
    // A few at a time, so no call pays for many.
    for (int i = 0; i < 4 && !m_idle.empty() && m_idle.front().fullAt <= now; ++i) {
        Idle idle = std::move(m_idle.front());
        m_idle.pop_front();
        auto it = idle.kind->holders.find(idle.key);
        // In use again: its next last close decides anew whether to erase or queue it.
        if (it == idle.kind->holders.end() || it->second.connections > 0)
            continue;
        // Closed again since, with fewer tokens: a later entry of the list stands for it.
        refill(*idle.kind, it->second, now);
        if (it->second.tokens >= idle.kind->burst)
            idle.kind->holders.erase(it);
    }
}

bool Quotas::openFromAddress(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    sweepLocked(now);
    return openLocked(m_addresses, address, now);
}

void Quotas::closeFromAddress(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    closeLocked(m_addresses, address, now);
    sweepLocked(now);
}

bool Quotas::openAsUser(const std::string& user, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    sweepLocked(now);
    return openLocked(m_users, user, now);
}

void Quotas::closeAsUser(const std::string& user, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    closeLocked(m_users, user, now);
    sweepLocked(now);
}

std::optional<std::string> Quotas::takeCreate(const std::string& user, const std::string& address,
                                              Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    // A holder exists while it has a connection; one missing (a session not counted) is not limited.
    auto u = m_users.holders.find(user);
    auto a = m_addresses.holders.find(address);
    Holder* byUser = u == m_users.holders.end() ? nullptr : &u->second;
    Holder* byAddress = a == m_addresses.holders.end() ? nullptr : &a->second;
    if (byUser)
        refill(m_users, *byUser, now);
    if (byAddress)
        refill(m_addresses, *byAddress, now);
    // Both buckets are checked before either is charged, so a refusal by the address costs the
    // user nothing.
    if (byUser && byUser->tokens < 1)
        return std::string("this user id creates rooms faster than allowed");
    if (byAddress && byAddress->tokens < 1)
        return std::string("this address creates rooms faster than allowed");
    if (byUser)
        byUser->tokens -= 1;
    if (byAddress)
        byAddress->tokens -= 1;
    return std::nullopt;
}

std::size_t Quotas::heldRecords() const {
    std::lock_guard lock(m_mutex);
    return m_users.holders.size() + m_addresses.holders.size();
}

// ---- memory ---------------------------------------------------------------------------------
std::size_t MemoryBudget::residentBytes() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    auto sampled = m_sampledAtNs.load(std::memory_order_relaxed);
    // Zero means no sample was taken yet, so the first call reads whatever the clock says.
    if (nowNs - sampled < 50'000'000 && sampled != 0)
        return m_resident.load(std::memory_order_relaxed);
    // One thread reads; the others take the last sample meanwhile.
    if (!m_sampledAtNs.compare_exchange_strong(sampled, nowNs, std::memory_order_relaxed))
        return m_resident.load(std::memory_order_relaxed);
    unsigned long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu %lu", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    const auto bytes = static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    m_resident.store(bytes, std::memory_order_relaxed);
    return bytes;
}

bool MemoryBudget::exceeded() {
    return m_budget > 0 && residentBytes() >= m_budget;
}

std::size_t defaultMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Dividing first keeps the intermediate product small, at the cost of up to three pages: 4003
    // pages give 1000 * 3 = 3000.
    return static_cast<std::size_t>(pages) / 4 * 3 * static_cast<std::size_t>(pageSize);
}

} // namespace nexo::server
