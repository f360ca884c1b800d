// The [rules] table of the node's TOML settings:
//
//   [rules]
//   instructions = 1000000   # per hook call
//   memory_kib = 256         # per room
//   cpu_ms = 5               # processor time per hook call
//   [rules.files]
//   duel = "data/rules/duel.lua"
//   [rules.settings.duel]
//   claim_floor_ms = 1200
#include <toml++/toml.h>

#include "nexo/server/rules/RuleBook.h"

namespace nexo::server::rules {

// `tomlRoot` must point to a toml::table, since the cast checks nothing. Keys that are absent
// leave the limits in `into` as they came, and an error can leave `into` partly filled.
Result<void> readRuleTable(const void* tomlRoot, RuleSettings& into) {
    const auto& root = *static_cast<const toml::table*>(tomlRoot);
    const toml::table* rules = root["rules"].as_table();
    if (!rules)
        return {};
    auto bad = [](std::string what) { return makeError(ErrorCode::BadMessage, "rules: " + std::move(what)); };
    into.limits.instructions = (*rules)["instructions"].value_or(into.limits.instructions);
    const std::int64_t kib =
        (*rules)["memory_kib"].value_or(static_cast<std::int64_t>(into.limits.memoryBytes / 1024));
    // Tested before the cast to an unsigned size, where a negative number would become a huge one.
    // 256 gives 262144 bytes.
    if (kib < 32)
        return bad("memory_kib must be at least 32");
    into.limits.memoryBytes = static_cast<std::size_t>(kib) * 1024;
    // Read as a double so that fractions of a millisecond work: 0.5 becomes 500 microseconds. The
    // lower bound is checked in loadRuleBook.
    if (auto ms = (*rules)["cpu_ms"].value<double>())
        into.limits.cpuMicros = static_cast<std::int64_t>(*ms * 1000);
    if (const toml::table* files = (*rules)["files"].as_table())
        for (const auto& [name, path] : *files) {
            auto text = path.value<std::string>();
            if (!text)
                return bad("files." + std::string(name.str()) + " must be a file name");
            into.files.emplace_back(std::string(name.str()), *text);
        }
    if (const toml::table* settings = (*rules)["settings"].as_table())
        for (const auto& [name, table] : *settings) {
            const toml::table* values = table.as_table();
            if (!values)
                return bad("settings." + std::string(name.str()) + " must be a table");
            for (const auto& [key, value] : *values) {
                std::string text;
                // value_exact converts nothing, so each TOML type reaches its own branch whatever
                // their order. All end as text, like the settings from the command line: 1200
                // becomes "1200", 0.25 becomes "0.250000".
                if (auto s = value.value_exact<std::string>())
                    text = *s;
                else if (auto i = value.value_exact<std::int64_t>())
                    text = std::to_string(*i);
                else if (auto d = value.value_exact<double>())
                    text = std::to_string(*d);
                else if (auto b = value.value_exact<bool>())
                    text = *b ? "true" : "false";
                else
                    return bad("settings." + std::string(name.str()) + "." + std::string(key.str()) +
                               ": a string, number or boolean wanted");
                // Replaces a value already held for the same name and key, so whichever source is
                // read last wins.
                into.settings[std::string(name.str())][std::string(key.str())] = text;
            }
        }
    return {};
}

} // namespace nexo::server::rules
