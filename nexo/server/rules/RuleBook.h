#pragma once
// The rule sets a node loaded at start, by name: a room created with `rules: NAME` runs NAME.
// Each is a Lua 5.4 script (docs/room-rules.md), compiled once here and test-run in a sandbox of
// its own, so a script that does not compile, fails when it runs or declares its owned keys wrongly
// stops the node at start instead of failing in its first room.
//
// Thread safety: filled before the node serves; read-only (any thread) after that.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nexo/protocol/Result.h"

namespace nexo::server::rules {

// What each hook call and each room's state may take. The defaults leave a typical hook a
// hundredfold room and stop a runaway one within a few milliseconds.
struct RuleLimits {
    std::int64_t instructions = 1'000'000; // virtual machine instructions per hook call
    std::size_t memoryBytes = 256 * 1024;  // one room's Lua state, everything included
    // Processor time per hook call (the loop thread's own, so a preempted hook is not stopped
    // for the time it waited): the stop for instructions that are each slow, such as a compare
    // of two long strings.
    std::int64_t cpuMicros = 5'000;
};

struct RuleSet {
    std::string name;
    std::string chunk; // the compiled script, as lua_dump wrote it
    RuleLimits limits;
    // Keys only the rules may write, from the script's global `owned` ({room = {...}, player = {...}}).
    std::vector<std::string> ownedRoomKeys;   // sorted
    std::vector<std::string> ownedPlayerKeys; // sorted
    // The script's settings as the operator gave them (NAME.KEY=VALUE), read through `settings`.
    std::map<std::string, std::string> settings;
};

class RuleBook {
  public:
    RuleLimits limits;

    // Compiles `source` as rule set `name` and test-runs it; the error names `chunkName` and the
    // line. `settings` become the script's `settings` table (numbers where they read as numbers).
    Result<void> add(const std::string& name, const std::string& source, const std::string& chunkName,
                     std::map<std::string, std::string> settings = {});
    // The same, reading the script from `path`.
    Result<void> addFile(const std::string& name, const std::string& path,
                         std::map<std::string, std::string> settings = {});

    // The rule set of that name, or null.
    const RuleSet* find(const std::string& name) const;
    bool empty() const { return m_sets.empty(); }
    std::vector<std::string> names() const;

  private:
    std::map<std::string, std::unique_ptr<RuleSet>> m_sets;
};

// What the command line and the TOML file give: NAME=FILE pairs, NAME.KEY=VALUE settings and the
// limits. Loaded into a RuleBook at start (loadRuleBook).
struct RuleSettings {
    std::vector<std::pair<std::string, std::string>> files;             // NAME, FILE
    std::vector<std::pair<std::string, std::string>> sources;           // NAME, the script's text (built in)
    std::map<std::string, std::map<std::string, std::string>> settings; // NAME -> KEY -> VALUE
    RuleLimits limits;
};

// "NAME=FILE" -> the pair; "NAME.KEY=VALUE" -> the setting. The error says which part is wrong.
Result<void> parseRuleFile(const std::string& text, RuleSettings& into);
Result<void> parseRuleSetting(const std::string& text, RuleSettings& into);

// Who a request for rooms of rule set `rules` may meet: the session's scope, narrowed to rooms of
// that rule set (a room without rules keeps the scope as it is).
std::string ruleScope(const std::string& matchScope, const std::optional<std::string>& rules);
// The refusal for a request naming a rule set `book` lacks; nothing when it names none or one known.
std::optional<Error> unknownRules(const RuleBook* book, const std::optional<std::string>& rules);

// The TOML file's [rules] table (a toml::table; void* keeps toml++ out of this header).
Result<void> readRuleTable(const void* tomlRoot, RuleSettings& into);

// Every file of `settings`, compiled and test-run; null with the first error.
Result<std::shared_ptr<const RuleBook>> loadRuleBook(const RuleSettings& settings);

} // namespace nexo::server::rules
