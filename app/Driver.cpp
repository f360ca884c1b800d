// The driver's request handling. nlohmann::json stays inside this file.
//
// Contents: JSON <-> Value, targets, object descriptions, the command table, the loop.

#include "app/Driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/Prefs.h"

namespace zarvello {

using nlohmann::json;
using platform::Value;
using platform::ValueList;

namespace {

// ---- JSON <-> Value ---------------------------------------------------------------------------

json toJson(const Value& v) {
    if (v.isBool())
        return v.asBool();
    if (v.isInt())
        return v.asInt();
    if (v.isFloat()) {
        double d = v.asDouble();
        return std::isfinite(d) ? json(d) : json(nullptr);
    }
    if (v.isString())
        return v.asString();
    if (v.isList()) {
        json out = json::array();
        for (auto& e : v.asList())
            out.push_back(toJson(e));
        return out;
    }
    return nullptr;
}

Value fromJson(const json& j) {
    if (j.is_boolean())
        return Value(j.get<bool>());
    if (j.is_number_integer())
        return Value(j.get<std::int64_t>());
    if (j.is_number())
        return Value(j.get<double>());
    if (j.is_string())
        return Value(j.get<std::string>());
    if (j.is_array()) {
        ValueList out;
        for (auto& e : j)
            out.push_back(fromJson(e));
        return Value(std::move(out));
    }
    return Value();
}

struct Failure {
    std::string message;
};

// ---- targets ----------------------------------------------------------------------------------

// What a request's "target" names: a class table and the self pointer its accessors expect.
struct Target {
    const platform::ClassInfo* info = nullptr;
    void* self = nullptr;
    platform::Component* component = nullptr;
};

platform::Component* findComponent(platform::GameObject& object, const std::string& type) {
    if (auto* c = object.getComponentByName(type))
        return c;
    return nullptr;
}

// Depth first below object; with activeOnly, inactive subtrees are skipped.
platform::Component* findBelow(platform::GameObject& object, const std::string& type, bool activeOnly) {
    if (activeOnly && !object.activeInHierarchy())
        return nullptr;
    if (auto* c = findComponent(object, type))
        return c;
    for (auto& child : object.children())
        if (auto* c = findBelow(*child, type, activeOnly))
            return c;
    return nullptr;
}

} // namespace

struct Driver::Impl {
    DriverHost host;
    platform::Engine& engine;
    std::size_t logMark = 0;
    std::chrono::steady_clock::time_point lastFrame = std::chrono::steady_clock::now();
    bool quit = false;

    explicit Impl(DriverHost h) : host(std::move(h)), engine(*host.engine) {}

    // ---- frames ---------------------------------------------------------------------------------
    void frame() {
        if (host.realtime) {
            auto next = lastFrame + std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            lastFrame = std::max(next, std::chrono::steady_clock::now() - std::chrono::milliseconds(100));
        }
        engine.tick(frameSeconds);
        if (host.afterFrame)
            host.afterFrame();
    }
    void frames(long long n) {
        for (long long i = 0; i < n && !engine.app().quitRequested; ++i)
            frame();
    }
    static long long framesFor(double seconds) {
        return std::max<long long>(0, std::llround(seconds / frameSeconds));
    }

    // ---- lookups --------------------------------------------------------------------------------
    platform::GameObject& objectAt(const json& path) {
        if (!path.is_string())
            throw Failure{"\"path\" must be a string like \"/Canvas/Pause\""};
        auto* o = engine.find(path.get<std::string>());
        if (!o)
            throw Failure{"no object at " + path.get<std::string>()};
        return *o;
    }

    Target target(const json& request) {
        if (!request.contains("target") || !request["target"].is_object())
            throw Failure{"\"target\" must be an object: {\"component\":…}, {\"path\":…,\"component\":…} or "
                          "{\"static\":…}"};
        const json& t = request["target"];
        if (t.contains("static")) {
            std::string name = t["static"].is_string() ? t["static"].get<std::string>() : "";
            auto* info = platform::ClassRegistry::find(name);
            if (!info)
                throw Failure{"no static record named \"" + name + "\""};
            return {info, nullptr, nullptr};
        }
        if (!t.contains("component") || !t["component"].is_string())
            throw Failure{"\"target\" needs a \"component\" type name or \"static\""};
        std::string type = t["component"].get<std::string>();
        platform::Component* c = nullptr;
        if (t.contains("path")) {
            c = findComponent(objectAt(t["path"]), type);
        } else {
            // Active components first, inactive ones after.
            for (bool activeOnly : {true, false})
                for (auto* root : engine.roots())
                    if (!c)
                        c = findBelow(*root, type, activeOnly);
        }
        if (!c)
            throw Failure{"no component " + type + (t.contains("path") ? " at " + t["path"].dump() : "")};
        const auto& info = c->reflection();
        return {&info, info.fromComponent ? info.fromComponent(c) : nullptr, c};
    }

    platform::Place place(const Target& t, const json& request) {
        if (!request.contains("field") || !request["field"].is_string())
            throw Failure{"\"field\" must be a string (dotted paths like \"cardsInventoryItems.3.id\")"};
        std::string field = request["field"].get<std::string>();
        auto p = t.info->resolve(t.self, field);
        if (!p)
            throw Failure{t.info->name + " has no field \"" + field + "\""};
        return p;
    }

    // ---- object descriptions -----------------------------------------------------------------
    json describe(platform::GameObject& o) {
        json components = json::array();
        std::string text;
        bool hasText = false;
        for (auto& c : o.components()) {
            const auto& info = c->reflection();
            components.push_back(info.name);
            if (!hasText)
                if (auto* f = info.field("text"); f && info.fromComponent) {
                    text = f->type->get(f->address(info.fromComponent(c.get()))).asString();
                    hasText = true;
                }
        }
        platform::Rect r = o.worldRect();
        json out = {{"path", o.path()},
                    {"name", o.name()},
                    {"tag", o.tag()},
                    {"active", o.activeSelf()},
                    {"activeInHierarchy", o.activeInHierarchy()},
                    {"components", components},
                    {"rect", {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}}}};
        if (hasText)
            out["text"] = text;
        return out;
    }

    json tree(platform::GameObject& o, int depth) {
        json node = describe(o);
        json children = json::array();
        if (depth != 0)
            for (auto& c : o.children())
                children.push_back(tree(*c, depth - 1));
        node["children"] = children;
        return node;
    }

    void collect(platform::GameObject& o, const json& q, json& out) {
        bool match = true;
        if (q.contains("name"))
            match = match && q["name"].is_string() && o.name() == q["name"].get<std::string>();
        if (q.contains("tag"))
            match = match && q["tag"].is_string() && o.tag() == q["tag"].get<std::string>();
        if (q.contains("component"))
            match = match && q["component"].is_string() &&
                    o.getComponentByName(q["component"].get<std::string>());
        if (match)
            out.push_back(describe(o));
        for (auto& c : o.children())
            collect(*c, q, out);
    }

    // ---- pointer input ------------------------------------------------------------------------
    platform::Vec2 centre(platform::GameObject& o) {
        platform::Rect r = o.worldRect();
        return r.center();
    }
    void pointer(platform::PointerEvent::Kind kind, platform::Vec2 at) {
        engine.input().queuePointer({kind, at, 0});
    }

    // ---- commands -----------------------------------------------------------------------------
    json run(const json& r) {
        if (!r.is_object() || !r.contains("cmd") || !r["cmd"].is_string())
            throw Failure{"a request is an object with a \"cmd\" string"};
        std::string cmd = r["cmd"].get<std::string>();
        json a = json::object();
        if (cmd == "advance") {
            double seconds = number(r, "seconds", 0);
            if (r.contains("frames"))
                frames(static_cast<long long>(number(r, "frames", 0)));
            else
                frames(framesFor(seconds));
        } else if (cmd == "until") {
            untilCommand(r);
        } else if (cmd == "scene") {
            auto* s = engine.scenes().active();
            a["name"] = s ? s->name() : "";
            a["index"] = s ? s->buildIndex() : -1;
        } else if (cmd == "tree") {
            json root = {{"path", "/"},
                         {"name", engine.scenes().active() ? engine.scenes().active()->name() : ""}};
            int depth = r.contains("depth") ? static_cast<int>(number(r, "depth", -1)) : -1;
            if (r.contains("path")) {
                a["tree"] = tree(objectAt(r["path"]), depth);
            } else {
                json children = json::array();
                for (auto* o : engine.roots())
                    children.push_back(tree(*o, depth));
                root["children"] = children;
                a["tree"] = root;
            }
        } else if (cmd == "find") {
            json out = json::array();
            if (r.contains("path")) {
                if (auto* o = engine.find(r["path"].is_string() ? r["path"].get<std::string>() : ""))
                    out.push_back(describe(*o));
            } else {
                if (!r.contains("name") && !r.contains("component") && !r.contains("tag"))
                    throw Failure{"find needs \"path\", \"name\", \"tag\" or \"component\""};
                for (auto* o : engine.roots())
                    collect(*o, r, out);
            }
            a["objects"] = out;
        } else if (cmd == "get") {
            Target t = target(r);
            auto p = place(t, r);
            a["value"] = toJson(p.type->get(p.address));
        } else if (cmd == "set") {
            Target t = target(r);
            auto p = place(t, r);
            if (!r.contains("value"))
                throw Failure{"set needs a \"value\""};
            std::string error = p.type->set(p.address, fromJson(r["value"]));
            if (!error.empty())
                throw Failure{error};
            a["value"] = toJson(p.type->get(p.address));
        } else if (cmd == "call") {
            Target t = target(r);
            if (!r.contains("method") || !r["method"].is_string())
                throw Failure{"call needs a \"method\" string"};
            std::string method = r["method"].get<std::string>();
            ValueList args;
            if (r.contains("args")) {
                if (!r["args"].is_array())
                    throw Failure{"\"args\" must be a list"};
                for (auto& e : r["args"])
                    args.push_back(fromJson(e));
            }
            const platform::OpInfo* op = t.info->op(method);
            if (!op)
                throw Failure{t.info->name + " has no operation \"" + method + "\""};
            if (static_cast<int>(args.size()) != op->arity)
                throw Failure{"\"" + method + "\" takes " + std::to_string(op->arity) + " argument(s)"};
            std::string error;
            Value result = op->call(t.self, args, &error);
            if (!error.empty())
                throw Failure{error};
            a["value"] = toJson(result);
        } else if (cmd == "click") {
            auto& o = objectAt(r.value("path", json()));
            auto at = centre(o);
            pointer(platform::PointerEvent::Kind::Down, at);
            pointer(platform::PointerEvent::Kind::Up, at);
            frame();
        } else if (cmd == "drag") {
            auto& from = objectAt(r.value("from", json()));
            auto& to = objectAt(r.value("to", json()));
            auto start = centre(from), end = centre(to);
            int steps = static_cast<int>(std::clamp(number(r, "steps", 6), 2.0, 120.0));
            pointer(platform::PointerEvent::Kind::Down, start);
            frame();
            for (int i = 1; i <= steps; ++i) {
                float t = static_cast<float>(i) / steps;
                pointer(platform::PointerEvent::Kind::Move, start + (end - start) * t);
                frame();
            }
            pointer(platform::PointerEvent::Kind::Up, end);
            frame();
        } else if (cmd == "key") {
            std::string name = r.value("name", "");
            if (name.empty())
                throw Failure{"key needs a \"name\" (\"escape\" is the back key)"};
            engine.input().pressKey(name);
            frame();
        } else if (cmd == "type") {
            auto& o = objectAt(r.value("path", json()));
            if (!r.contains("text") || !r["text"].is_string())
                throw Failure{"type needs a \"text\" string"};
            auto at = centre(o);
            pointer(platform::PointerEvent::Kind::Down, at);
            pointer(platform::PointerEvent::Kind::Up, at);
            frame();
            engine.input().queueText(r["text"].get<std::string>());
            frame();
            engine.input().pressKey("return");
            frame();
        } else if (cmd == "prefs") {
            if (!host.prefs)
                throw Failure{"no preference store"};
            json out = json::object();
            for (auto& [key, value] : host.prefs->snapshot())
                out[key] = std::holds_alternative<std::int64_t>(value) ? json(std::get<std::int64_t>(value))
                                                                       : json(std::get<std::string>(value));
            a["prefs"] = out;
        } else if (cmd == "log") {
            bool all = r.value("all", false);
            auto lines = all ? platform::log().lines() : platform::log().linesSince(logMark);
            logMark = platform::log().mark();
            a["lines"] = lines;
        } else if (cmd == "screenshot") {
            std::string file = r.value("file", "");
            if (file.empty())
                throw Failure{"screenshot needs a \"file\""};
            if (!host.screenshot)
                throw Failure{"screenshots need the offscreen or sdl backend"};
            std::string error = host.screenshot(file);
            if (!error.empty())
                throw Failure{error};
            a["file"] = file;
        } else if (cmd == "stats") {
            a = stats();
        } else if (cmd == "clock") {
            if (!host.clock)
                throw Failure{"the clock can be set only while driving"};
            auto when = platform::LocalDateTime::parseIso(r.value("local", ""));
            if (!when)
                throw Failure{"\"local\" must look like 2026-12-23T10:30:20"};
            host.clock->set(*when);
            a["local"] = when->iso();
        } else if (cmd == "seed") {
            if (!r.contains("n") || !r["n"].is_number_integer())
                throw Failure{"seed needs an integer \"n\""};
            engine.random().seed(r["n"].get<std::uint64_t>());
        } else if (cmd == "ads" || cmd == "social") {
            auto& layer = cmd == "ads" ? host.ads : host.social;
            if (!layer)
                throw Failure{"the " + cmd + " layer is not part of this build yet"};
            json answer = json::parse(layer(r.dump()), nullptr, false);
            if (answer.is_discarded() || !answer.is_object())
                throw Failure{"the " + cmd + " layer gave no answer"};
            if (answer.contains("error"))
                throw Failure{answer["error"].get<std::string>()};
            a.update(answer);
        } else if (cmd == "quit") {
            quit = true;
        } else {
            throw Failure{"unknown command \"" + cmd + "\" (docs/driver.md lists them)"};
        }
        return a;
    }

    double number(const json& r, const char* key, double fallback) {
        if (!r.contains(key))
            return fallback;
        if (!r[key].is_number())
            throw Failure{std::string("\"") + key + "\" must be a number"};
        double v = r[key].get<double>();
        if (!std::isfinite(v) || v < 0 || v > 1e6)
            throw Failure{std::string("\"") + key + "\" is out of range"};
        return v;
    }

    void untilCommand(const json& r) {
        double timeout = number(r, "timeout", 10);
        long long limit = framesFor(timeout);
        std::function<bool()> done;
        if (r.contains("scene")) {
            std::string name = r["scene"].is_string() ? r["scene"].get<std::string>() : "";
            done = [this, name] {
                return engine.scenes().active() && engine.scenes().active()->name() == name;
            };
        } else if (r.contains("path")) {
            std::string path = r["path"].is_string() ? r["path"].get<std::string>() : "";
            bool wantActive = r.value("active", true);
            done = [this, path, wantActive] {
                auto* o = engine.find(path);
                return o && o->activeInHierarchy() == wantActive;
            };
        } else if (r.contains("target")) {
            if (!r.contains("equals"))
                throw Failure{"until with a target needs \"field\" and \"equals\""};
            Value want = fromJson(r["equals"]);
            json request = r;
            done = [this, request, want] {
                try {
                    Target t = target(request);
                    auto p = place(t, request);
                    Value got = p.type->get(p.address);
                    if (got.isNumber() && want.isNumber())
                        return got.asDouble() == want.asDouble();
                    return got == want;
                } catch (const Failure&) {
                    return false; // the object may not exist yet
                }
            };
        } else {
            throw Failure{"until needs \"scene\", \"path\" or \"target\"+\"field\"+\"equals\""};
        }
        for (long long i = 0; !done(); ++i) {
            if (i >= limit || engine.app().quitRequested)
                throw Failure{"timeout"};
            frame();
        }
    }

    json stats() {
        auto summary = [](std::vector<double> v) {
            if (v.empty())
                return json{{"median", 0}, {"p99", 0}, {"frames", 0}};
            std::sort(v.begin(), v.end());
            auto at = [&](double q) {
                return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1)))];
            };
            return json{{"median", at(0.5)}, {"p99", at(0.99)}, {"frames", v.size()}};
        };
        long pages = 0, resident = 0;
        std::ifstream statm("/proc/self/statm");
        statm >> pages >> resident;
        return {{"steps", summary(engine.stats().stepMicros)},
                {"draw", summary(engine.stats().drawMicros)},
                {"unit", "us"},
                {"residentBytes", resident * 4096L}};
    }
};

Driver::Driver(DriverHost host) : m(std::make_unique<Impl>(std::move(host))) {}
Driver::~Driver() = default;

std::string Driver::handle(const std::string& line) {
    json request = json::parse(line, nullptr, false);
    json answer;
    if (request.is_discarded()) {
        answer = {{"ok", false}, {"error", "malformed request: not JSON"}};
        return answer.dump();
    }
    if (request.is_object() && request.contains("id"))
        answer["id"] = request["id"];
    try {
        json body = m->run(request);
        answer["ok"] = true;
        answer.update(body);
    } catch (const Failure& f) {
        answer["ok"] = false;
        answer["error"] = f.message;
    } catch (const std::exception& e) {
        answer["ok"] = false;
        answer["error"] = std::string("bad request: ") + e.what();
    }
    answer["frame"] = m->engine.frameCount();
    if (auto* s = m->engine.scenes().active())
        answer["scene"] = s->name();
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

int Driver::run(std::istream& in, std::ostream& out) {
    std::string line;
    while (!m->quit && !m->engine.app().quitRequested && std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (line.size() > (1u << 20)) {
            out << json{{"ok", false}, {"error", "request longer than 1 MiB"}}.dump() << "\n" << std::flush;
            continue;
        }
        out << handle(line) << "\n" << std::flush;
    }
    return 0;
}

} // namespace zarvello
