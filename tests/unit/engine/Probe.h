#pragma once
// A component that records its lifecycle calls into a shared journal.
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace test {

struct Journal {
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
    std::string joined() const {
        std::string out;
        for (auto& l : lines)
            out += (out.empty() ? "" : ",") + l;
        return out;
    }
};

class Probe : public platform::Component {
  public:
    Probe(Journal& journal, std::string id) : m_journal(journal), m_id(std::move(id)) {}
    void onCreate() override { m_journal.add(m_id + ".create"); }
    void onEnable() override { m_journal.add(m_id + ".enable"); }
    void onStart() override { m_journal.add(m_id + ".start"); }
    void update() override { m_journal.add(m_id + ".update"); }
    void lateUpdate() override { m_journal.add(m_id + ".late"); }
    void onDisable() override { m_journal.add(m_id + ".disable"); }
    void onDestroy() override { m_journal.add(m_id + ".destroy"); }

  private:
    Journal& m_journal;
    std::string m_id;
};

// An engine with a build list of named scenes, each built by the given function.
inline void setScenes(platform::Engine& engine,
                      std::vector<std::pair<std::string, platform::SceneBuilder>> list) {
    std::vector<platform::SceneEntry> entries;
    for (auto& [name, build] : list)
        entries.push_back({name, build});
    engine.scenes().setBuildList(std::move(entries));
}

constexpr float frame = 1.0f / 60.0f;

} // namespace test
