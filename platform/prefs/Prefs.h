#pragma once
// The preference store: persistent 32-bit integers and strings by key, read with the caller's
// default. This is the only place the player profile lives between runs.
//
// Contents
//   PrefValue   a stored value as it sits in the store (int or string)
//   Prefs       the interface game code sees
//   PrefsBatch  a scoped batch: everything written while it lives lands at once or not at all
//
// Reads never fail: a missing key, a key that holds the other kind of value, or an integer that
// does not fit 32 bits all read as the caller's default. The last two mean the store was written by
// something else (an older build, a hand edit, a damaged file), so they leave a line in the debug
// log; a missing key is the normal first-run case and is silent.
//
// Thread safety: none. The store belongs to the main thread, like every other game object.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// A value as stored. Integers are kept 64-bit here so that an out-of-range value written by
// someone else can still be shown (by the driver's "prefs" command) even though getInt() refuses it.
using PrefValue = std::variant<std::int64_t, std::string>;
using PrefsSnapshot = std::map<std::string, PrefValue, std::less<>>;

class Prefs {
  public:
    virtual ~Prefs() = default;

    // --- reads ---------------------------------------------------------------------------------
    // The stored integer, or defaultValue when the key is missing, holds a string, or holds an
    // integer outside the 32-bit range (the last two log a line).
    virtual std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const;
    // The stored string, or defaultValue when the key is missing or holds an integer (logged).
    virtual std::string getString(std::string_view key, std::string_view defaultValue) const;
    virtual bool hasKey(std::string_view key) const { return find(key) != nullptr; }
    // Every key with its value, sorted by key.
    virtual PrefsSnapshot snapshot() const = 0;
    std::vector<std::string> allKeys() const;

    // --- writes --------------------------------------------------------------------------------
    // A write replaces whatever the key held, whichever kind it was. Outside a batch each write
    // stands alone; inside one it becomes visible to reads at once but reaches the disk with the
    // batch.
    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void deleteKey(std::string_view key) = 0;
    virtual void deleteAll() = 0;

    // Batches nest: only the outermost commitBatch() ends the batch. After a crash the store holds
    // either all of a batch or none of it. Prefer PrefsBatch, which cannot forget the commit.
    virtual void beginBatch() = 0;
    virtual void commitBatch() = 0;
    virtual bool inBatch() const = 0;

    // An explicit request to make everything written so far durable on disk, also against power
    // loss. Committed batches already survive a crash of the process without it. Inside a batch
    // the request is carried out when the batch commits.
    virtual void save() = 0;

  protected:
    // The stored value of key, or nullptr. Valid until the next write.
    virtual const PrefValue* find(std::string_view key) const = 0;
};

// Begins a batch on construction and commits it on destruction.
class PrefsBatch {
  public:
    explicit PrefsBatch(Prefs& prefs) : m_prefs(prefs) { m_prefs.beginBatch(); }
    ~PrefsBatch() { m_prefs.commitBatch(); }
    PrefsBatch(const PrefsBatch&) = delete;
    PrefsBatch& operator=(const PrefsBatch&) = delete;

  private:
    Prefs& m_prefs;
};

} // namespace platform
