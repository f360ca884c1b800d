/*
 * Turns scripts, given as text or by path, into compiled rule sets kept by name, and parses the
 * command-line forms that describe them. loadRuleBook checks the limits, then sends files and
 * built-in sources through add, where prepareRuleSet compiles and test-runs each; the first error
 * ends the load, so a caller gets a complete book or none. The limits must be on the book before
 * the first add, because each set takes its own copy. ruleScope and unknownRules serve requests
 * that may name a rule set.
 */
#include "nexo/server/rules/RuleBook.h"

#include <fstream>
#include <sstream>

#include "nexo/server/rules/RoomRules.h"

namespace nexo::server::rules {

namespace {

// A rule set's name as rooms ask for it: what a room name may hold, without separators.
bool isRuleName(const std::string& name) {
    if (name.empty() || name.size() > 32)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

Error bad(std::string message) {
    return makeError(ErrorCode::BadMessage, std::move(message));
}

} // namespace

Result<void> RuleBook::add(const std::string& name, const std::string& source, const std::string& chunkName,
                           std::map<std::string, std::string> settings) {
    if (!isRuleName(name))
        return bad("rule set \"" + name + "\": a name is 1 to 32 letters, digits, '-' or '_'");
    // Files and built-in sources share these names, so a file named like a built-in set is refused
    // too. Without this check the emplace below would silently keep the first set.
    if (m_sets.count(name))
        return bad("rule set \"" + name + "\" is given twice");
    auto set = std::make_unique<RuleSet>();
    set->name = name;
    set->limits = limits;
    set->settings = std::move(settings);
    if (auto prepared = prepareRuleSet(*set, source, chunkName); !prepared.ok())
        return bad("rule set \"" + name + "\": " + prepared.message());
    m_sets.emplace(name, std::move(set));
    return {};
}

Result<void> RuleBook::addFile(const std::string& name, const std::string& path,
                               std::map<std::string, std::string> settings) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return bad("rule set \"" + name + "\": cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return add(name, text.str(), path, std::move(settings));
}

const RuleSet* RuleBook::find(const std::string& name) const {
    auto it = m_sets.find(name);
    // The book owns the set, so the pointer must not outlive the book.
    return it == m_sets.end() ? nullptr : it->second.get();
}

std::vector<std::string> RuleBook::names() const {
    std::vector<std::string> out;
    for (const auto& [name, set] : m_sets)
        out.push_back(name);
    return out;
}

Result<void> parseRuleFile(const std::string& text, RuleSettings& into) {
    const auto eq = text.find('=');
    // The first '=' splits, so "duel=a=b.lua" gives the file "a=b.lua". The name's characters are
    // checked later, by add.
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return bad("--rules \"" + text + "\": NAME=FILE wanted");
    into.files.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    return {};
}

Result<void> parseRuleSetting(const std::string& text, RuleSettings& into) {
    const auto eq = text.find('=');
    const auto dot = text.find('.');
    // With "duel.=5" the dot is at 4 and '=' at 5, so the key is empty; with "duel=1.5" the dot
    // comes after '='. Both are refused, while an empty value passes. A repeated key keeps its
    // last value.
    if (eq == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 >= eq)
        return bad("--rule-setting \"" + text + "\": NAME.KEY=VALUE wanted");
    into.settings[text.substr(0, dot)][text.substr(dot + 1, eq - dot - 1)] = text.substr(eq + 1);
    return {};
}

std::string ruleScope(const std::string& matchScope, const std::optional<std::string>& rules) {
    if (!rules)
        return matchScope;
    return matchScope + "\x1frules:" + *rules;
}

std::optional<Error> unknownRules(const RuleBook* book, const std::optional<std::string>& rules) {
    // A null book counts as one without sets: a request that names rules is then refused, and one
    // that names none passes.
    if (!rules || (book && book->find(*rules)))
        return std::nullopt;
    return makeError(ErrorCode::NoSuchRules, "this node has no rule set \"" + *rules + "\"");
}

Result<std::shared_ptr<const RuleBook>> loadRuleBook(const RuleSettings& settings) {
    auto book = std::make_shared<RuleBook>();
    book->limits = settings.limits;
    if (settings.limits.instructions < 1000 || settings.limits.memoryBytes < 32 * 1024 ||
        settings.limits.cpuMicros < 100)
        return bad("rule limits: at least 1000 instructions, 32 KiB of memory and 0.1 ms of processor time");
    for (const auto& [name, path] : settings.files) {
        auto it = settings.settings.find(name);
        ZV_TRY(book->addFile(
            name, path, it == settings.settings.end() ? std::map<std::string, std::string>{} : it->second));
    }
    for (const auto& [name, text] : settings.sources) {
        auto it = settings.settings.find(name);
        ZV_TRY(book->add(name, text, name + " (built in)",
                         it == settings.settings.end() ? std::map<std::string, std::string>{} : it->second));
    }
    // Runs after both loops so that settings for built-in sets count as used. A misspelt name
    // stops the load here instead of leaving its settings unread.
    for (const auto& [name, values] : settings.settings)
        if (!book->find(name))
            return bad("rule settings for \"" + name + "\", which no --rules loads");
    return std::shared_ptr<const RuleBook>(std::move(book));
}

} // namespace nexo::server::rules
