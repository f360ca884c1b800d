// The driver's request handling. nlohmann::json stays inside this file.
//
// Contents: JSON <-> Value, request fields, targets, object descriptions, the commands, the command
// table (name, handler, one-line help), the loop.

#include "app/Driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform/base/Result.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/room/RoomClient.h"
#include "platform/ui/UiSystem.h"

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
        // JSON has no way to write NaN or infinity, so they are answered as null.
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
    // A value of none of the kinds above is answered as null, and fromJson turns null back into an
    // empty Value.
    return nullptr;
}

Value fromJson(const json& j) {
    if (j.is_boolean())
        return Value(j.get<bool>());
    // Must come before the is_number test, which is true for whole numbers too. A request's 3
    // becomes an integer Value and 3.0 a floating one.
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
    // Reached for null and for JSON objects, which have no Value form here.
    return Value();
}

using platform::Error;
using platform::Result;

// ---- request fields ---------------------------------------------------------------------------

// A required string field.
Result<std::string> text(const json& r, const char* key, const char* example) {
    // The contains test must come first: r is const, and operator[] on a const json must not be
    // given a key that is missing.
    if (!r.contains(key) || !r[key].is_string())
        return Error{std::string("\"") + key + "\" must be a string like " + example};
    return r[key].get<std::string>();
}

// An optional number in [0, 1e6].
Result<double> number(const json& r, const char* key, double fallback) {
    // The fallback is returned without the range check, so a caller can use a value that no
    // request could send. The tree command relies on this with its -1.
    if (!r.contains(key))
        return fallback;
    if (!r[key].is_number())
        return Error{std::string("\"") + key + "\" must be a number"};
    double v = r[key].get<double>();
    if (!std::isfinite(v) || v < 0 || v > 1e6)
        return Error{std::string("\"") + key + "\" is out of range (0 to 1000000)"};
    return v;
}

// An optional whole number in [0, 1e6] (frame counts, steps, depths).
Result<long long> count(const json& r, const char* key, long long fallback) {
    ZV_TRY_ASSIGN(v, number(r, key, static_cast<double>(fallback)));
    // Compares the value and not how it was written, so 6 and 6.0 both pass and 6.5 is refused.
    // The fallback goes through this test too and has to be whole.
    if (v != std::trunc(v))
        return Error{std::string("\"") + key + "\" must be a whole number"};
    return static_cast<long long>(v);
}

// An optional true or false.
Result<bool> flag(const json& r, const char* key, bool fallback) {
    if (!r.contains(key))
        return fallback;
    if (!r[key].is_boolean())
        return Error{std::string("\"") + key + "\" must be true or false, not " + r[key].dump()};
    return r[key].get<bool>();
}

// Key names the game and its input field react to, as the window backend spells them.
const std::vector<std::string>& keyNames() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"escape", "return", "enter", "backspace", "tab",  "space", "delete",
                                      "left",   "right",  "up",    "down",      "home", "end"};
        for (int i = 1; i <= 12; ++i)
            n.push_back(std::string("f").append(std::to_string(i)));
        for (char c = 'a'; c <= 'z'; ++c)
            n.push_back(std::string(1, c));
        for (char c = '0'; c <= '9'; ++c)
            n.push_back(std::string(1, c));
        return n;
    }();
    return names;
}

// Counts the object itself as being within the ancestor. A null object, such as a hit test that
// found nothing, gives false.
bool isWithin(const platform::GameObject* object, const platform::GameObject& ancestor) {
    for (; object; object = object->parent())
        if (object == &ancestor)
            return true;
    return false;
}

// ---- targets ----------------------------------------------------------------------------------

// What a request's "target" names: a class table and the self pointer its accessors expect.
struct Target {
    // Points at the class table the names in a request are resolved against. target() sets it in
    // each Target it returns.
    const platform::ClassInfo* info = nullptr;
    // Null for a static record, which has no instance, and for a class whose table has no
    // fromComponent converter.
    void* self = nullptr;
    platform::Component* component = nullptr;
};

// Depth first below object; with activeOnly, inactive subtrees are skipped.
platform::Component* findBelow(platform::GameObject& object, const std::string& type, bool activeOnly) {
    // An object is active in the hierarchy only when all its ancestors are, so nothing below an
    // inactive object can match and the whole subtree can be left out.
    if (activeOnly && !object.activeInHierarchy())
        return nullptr;
    // The object's own component is preferred to one further down, and an earlier child's whole
    // subtree is searched before the next child. The first match in that order is the one a
    // request without a path gets.
    if (auto* c = object.getComponentByName(type))
        return c;
    for (auto& child : object.children())
        if (auto* c = findBelow(*child, type, activeOnly))
            return c;
    return nullptr;
}

} // namespace

// Turns the game's frame length into wall time. With frames of 1/60 s and a time scale of 2,
// frames fall due about 8.3 ms apart. A scale of zero or less counts as 1, which also avoids a
// division by zero.
FramePacer::FramePacer(double timeScale, Clock::time_point start)
    : m_period(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(Driver::frameSeconds / (timeScale > 0 ? timeScale : 1.0)))),
      m_last(start) {}

// Holds what the driver remembers between requests, and the handlers. A handler that moves the
// game forward does so through frame(), which keeps the pacing, the framed scene and the timings
// in step; calling the engine's tick directly would bypass all three.
struct Driver::Impl {
    DriverHost host;
    platform::Engine& engine;
    // Where the last log request stopped reading, so that the next one answers just the newer
    // lines.
    std::size_t logMark = 0;
    FramePacer pacer;
    // Set by the quit command and read by run() before it takes another line, so the quit request
    // itself still gets its answer.
    bool quit = false;
    // The scene that was active through the whole of the last frame the driver ran (its start
    // steps, update and draw), null when the last frame switched scenes. Pointers are compared
    // only between consecutive frames, and a new scene is built before the old one goes.
    const platform::Scene* framedScene = nullptr;
    // The wall time of the last 600 frames the driver ran, whole: the host's input, the steps, the
    // drawing and the host's showing of the frame (the wait for the wall clock left out).
    std::deque<double> frameMicros;

    // The initialisers after the first read the member host, not h, which has been moved from by
    // then. This depends on host being declared before engine and pacer. The host's engine pointer
    // must not be null, and the engine must outlive the driver.
    explicit Impl(DriverHost h)
        : host(std::move(h)), engine(*host.engine), pacer(host.timeScale, FramePacer::Clock::now()) {}

    // ---- frames ---------------------------------------------------------------------------------
    void frame() {
        if (host.realtime) {
#ifdef __EMSCRIPTEN__
            // In a page the wait hands the thread back to the browser (its events, the WebSocket's
            // messages, drawing), and the request goes on after it (asyncify).
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(pacer.due() - FramePacer::Clock::now());
            // The frame may already be overdue, which makes the remaining time negative. Without
            // the lower bound of 0 the cast to unsigned would turn that into an enormous wait.
            emscripten_sleep(static_cast<unsigned>(std::max<long long>(0, left.count())));
#else
            std::this_thread::sleep_until(pacer.due());
#endif
            // The pacer is told the time after the wait and before the frame's work, so it learns
            // when this frame began, not when it ended.
            pacer.ran(FramePacer::Clock::now());
        }
        auto started = std::chrono::steady_clock::now();
        if (host.beforeFrame)
            host.beforeFrame();
        const platform::Scene* before = engine.scenes().active();
        // The step has the same length however much wall time has passed, so a number of frames
        // stands for a fixed amount of game time, with or without pacing.
        engine.tick(frameSeconds);
        // Compares the active scene before and after the tick. A frame that switched scenes leaves
        // null here, and the new scene is recorded after the next frame that begins and ends with
        // it.
        framedScene = engine.scenes().active() == before ? before : nullptr;
        if (host.afterFrame)
            host.afterFrame();
        frameMicros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
        // One sample is added per frame, so removing one is enough to hold the length at 600.
        if (frameMicros.size() > 600)
            frameMicros.pop_front();
    }
    void frames(long long n) {
        // The quit request is looked at before each frame, so a game that asks to quit halfway
        // gets no further frames. The caller isn't told that fewer than n were run.
        for (long long i = 0; i < n && !engine.app().quitRequested; ++i)
            frame();
    }
    static long long framesFor(double seconds) {
        // Rounds to the nearest frame. At 60 frames a second, 0.02 s is 1.2 frames and runs one,
        // while 0.005 s is 0.3 and runs none.
        return std::max<long long>(0, std::llround(seconds / frameSeconds));
    }

    // ---- lookups --------------------------------------------------------------------------------
    Result<platform::GameObject*> objectAt(const json& path) {
        if (!path.is_string())
            return Error{"\"path\" must be a string like \"/Canvas/Pause\""};
        auto* o = engine.find(path.get<std::string>());
        if (!o)
            return Error{"no object at " + path.get<std::string>()};
        return o;
    }
    Result<platform::GameObject*> objectAt(const json& r, const char* key) {
        // A missing key is passed on as JSON null, which fails the string test, so a missing path
        // and one of the wrong type get the same message.
        return objectAt(r.contains(key) ? r[key] : json());
    }

    // Resolves the request's "target" afresh on each call. "static" is looked at first and wins
    // over "component" when both are given. The pointers in the result lead into live objects, so
    // they must not be kept across a frame.
    Result<Target> target(const json& request) {
        if (!request.contains("target") || !request["target"].is_object())
            return Error{"\"target\" must be an object: {\"component\":…}, {\"path\":…,\"component\":…} or "
                         "{\"static\":…}"};
        const json& t = request["target"];
        if (t.contains("static")) {
            std::string name = t["static"].is_string() ? t["static"].get<std::string>() : "";
            auto* info = platform::ClassRegistry::find(name);
            if (!info)
                return Error{"no static record named \"" + name + "\""};
            return Target{info, nullptr, nullptr};
        }
        if (!t.contains("component") || !t["component"].is_string())
            return Error{"\"target\" needs a \"component\" type name or \"static\""};
        std::string type = t["component"].get<std::string>();
        platform::Component* c = nullptr;
        if (t.contains("path")) {
            ZV_TRY_ASSIGN(object, objectAt(t["path"]));
            // With a path, just the named object is looked at, not its children, and it may be
            // inactive.
            c = object->getComponentByName(type);
        } else {
            // Active components first, inactive ones after.
            for (bool activeOnly : {true, false})
                for (auto* root : engine.roots())
                    if (!c)
                        c = findBelow(*root, type, activeOnly);
        }
        if (!c)
            return Error{"no component " + type + (t.contains("path") ? " at " + t["path"].dump() : "")};
        const auto& info = c->reflection();
        // The accessors work on the class's own pointer, which need not equal the Component
        // pointer, so the class table's converter has to supply it.
        return Target{&info, info.fromComponent ? info.fromComponent(c) : nullptr, c};
    }

    // Finds the address and type of the request's "field" inside the target. The address belongs
    // to the live object: get and set use it at once, and until asks for it again at each check,
    // because a frame may destroy or move what it points to.
    Result<platform::Place> place(const Target& t, const json& request) {
        ZV_TRY_ASSIGN(field,
                      text(request, "field", "\"timer\" (dotted paths like \"cardsInventoryItems.3.id\")"));
        auto p = t.info->resolve(t.self, field);
        if (!p)
            return Error{t.info->name + " has no field \"" + field + "\""};
        return p;
    }

    // An object a click can reach: active, and the topmost thing at its centre (or inside it), so a
    // press never lands on whatever lies underneath or on top. The event system lays out and then
    // hit-tests when a pointer acts, and so does this check, so both see the same rectangles.
    //
    // The press is delivered in the next frame's input step, before the start step, so an object
    // made during the last frame (a page just opened) would take it before its onStart has set it
    // up (a level button still shows its lock). Such a click waits one frame for the start step.
    Result<platform::GameObject*> clickable(const json& r, const char* key) {
        ZV_TRY_ASSIGN(o, objectAt(r, key));
        // The hit can be a descendant of the named object, such as a label inside a button. The
        // start check begins at the hit, because the press goes there first.
        ZV_TRY_ASSIGN(hit, topmostAt(*o));
        if (const platform::Component* waiting = notStarted(hit)) {
            // Copied into a string before the frame runs, since the frame may destroy the
            // component that waiting points to and the error below still needs its name.
            std::string what = waiting->typeName() + " on " + waiting->gameObject().path();
            frame();
            // Looks the path up again instead of reusing o, which the frame may have destroyed or
            // replaced. It may also have been hidden or covered, so the hit test is repeated as
            // well.
            ZV_TRY_ASSIGN(again, objectAt(r, key));
            ZV_TRY_ASSIGN(hitAgain, topmostAt(*again));
            // There is one extra frame and no more; a component that still hasn't started gives an
            // error, so a click can't run the game on without end.
            if (notStarted(hitAgain))
                return Error{again->path() + " is not ready for a click: its " + what +
                             " has not started after a frame; advance a frame or wait for it with until"};
            return again;
        }
        return o;
    }
    // Returns the object a press at the centre of o would reach, or an error that names what is in
    // the way. The result is o or something inside it.
    Result<platform::GameObject*> topmostAt(platform::GameObject& o) {
        if (!o.activeInHierarchy())
            return Error{o.path() + " is hidden (" +
                         (o.activeSelf() ? "an ancestor is inactive" : std::string("inactive")) +
                         "); a click there would reach what is underneath"};
        auto* ui = platform::UiSystem::of(engine);
        // Without a UI system there is nothing to hit-test with, so the object is taken to be its
        // own hit.
        if (!ui)
            return &o;
        // Must run before the centre is taken, or the centre and the hit test could use rectangles
        // from before the latest change.
        ui->layout(engine);
        platform::Vec2 at = platform::centreOf(o);
        platform::GameObject* hit = platform::hitTest(engine, at);
        // A hit on a child of o is accepted, while a hit on its parent or a sibling is refused. A
        // null hit fails here too, so the returned pointer is never null.
        if (!isWithin(hit, o))
            return Error{"a click at the centre of " + o.path() + " would reach " +
                         (hit ? hit->path() : std::string("nothing")) +
                         " instead (covered, or not catching pointers); wait for it with until"};
        return hit;
    }
    // A component on the way from the hit object up to the root that has not had its start step.
    static const platform::Component* notStarted(platform::GameObject* hit) {
        // Disabled and inactive components are passed over, because waiting on one of them would
        // hold back a click on an object that is otherwise ready. The returned pointer is borrowed
        // from the object.
        for (platform::GameObject* on = hit; on; on = on->parent())
            for (auto& c : on->components())
                if (c->isActiveAndEnabled() && !c->lifecycle().started)
                    return c.get();
        return nullptr;
    }

    // ---- object descriptions -----------------------------------------------------------------
    json describe(platform::GameObject& o) {
        json components = json::array();
        std::string shown;
        bool hasText = false;
        for (auto& c : o.components()) {
            const auto& info = c->reflection();
            components.push_back(info.name);
            // The first component with a "text" field supplies the text and later ones are
            // ignored. The separate flag keeps an empty text, which is answered as "", apart from
            // an object without any text, whose answer has no "text" key.
            if (!hasText)
                if (auto* f = info.field("text"); f && info.fromComponent) {
                    shown = f->type->get(f->address(info.fromComponent(c.get()))).asString();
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
            out["text"] = shown;
        return out;
    }

    // The depth counts down and stops the descent at 0. Depth 1 gives the object and its direct
    // children, each with an empty "children" list. A negative depth never reaches 0, so -1 gives
    // the whole subtree.
    json tree(platform::GameObject& o, long long depth) {
        json node = describe(o);
        json children = json::array();
        if (depth != 0)
            for (auto& c : o.children())
                children.push_back(tree(*c, depth - 1));
        node["children"] = children;
        return node;
    }

    // All the criteria present in q must hold together. One that isn't a string matches nothing
    // and raises no error.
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
        // Runs whether or not this object matched, so matches nested in one another are all
        // listed, a parent before its children. Inactive objects are searched as well.
        for (auto& c : o.children())
            collect(*c, q, out);
    }

    // ---- pointer input ------------------------------------------------------------------------
    void pointer(platform::PointerEvent::Kind kind, platform::Vec2 at) {
        // This just queues the event. Nothing in the game sees it until the next frame, so the
        // callers run one afterwards.
        engine.input().queuePointer({kind, at, 0});
    }
    // Down and up are queued together and delivered by the same frame. Nothing is checked here:
    // callers get the object from clickable() first and must not run a frame in between, which
    // could move or destroy it.
    void press(platform::GameObject& o) {
        auto at = platform::centreOf(o);
        pointer(platform::PointerEvent::Kind::Down, at);
        pointer(platform::PointerEvent::Kind::Up, at);
        frame();
    }

    // ---- commands: time -----------------------------------------------------------------------
    Result<json> advance(const json& r) {
        // "frames" wins when both are given. With neither, the seconds default to 0, no frame runs
        // and the request still succeeds.
        if (r.contains("frames")) {
            ZV_TRY_ASSIGN(n, count(r, "frames", 0));
            frames(n);
        } else {
            ZV_TRY_ASSIGN(seconds, number(r, "seconds", 0));
            frames(framesFor(seconds));
        }
        return json::object();
    }

    Result<json> until(const json& r) {
        ZV_TRY_ASSIGN(timeout, number(r, "timeout", 10));
        // The timeout is counted in game frames, not wall time: 10 s is 600 frames at 60 a second,
        // however fast they run.
        long long limit = framesFor(timeout);
        std::function<bool()> done;
        if (r.contains("scene")) {
            ZV_TRY_ASSIGN(name, text(r, "scene", "\"MenuScene\""));
            // The scene must have had a whole frame (start steps, update, draw): right after the
            // switch its texts still read what the builder put there.
            done = [this, name] { return framedScene && framedScene->name() == name; };
        } else if (r.contains("path")) {
            ZV_TRY_ASSIGN(path, text(r, "path", "\"/Canvas/Results\""));
            ZV_TRY_ASSIGN(wantActive, flag(r, "active", true));
            done = [this, path, wantActive] {
                auto* o = engine.find(path);
                // The object has to exist for either wish. "active":false therefore waits for an
                // object that is present but hidden, and an absent one keeps it waiting.
                return o && o->activeInHierarchy() == wantActive;
            };
        } else if (r.contains("target")) {
            if (!r.contains("equals"))
                return Error{"until with a target needs \"field\" and \"equals\""};
            // Converted once, before the loop, so the wanted value stays the same for the whole
            // wait.
            Value want = fromJson(r["equals"]);
            json request = r;
            done = [this, request, want] {
                // The object may not exist yet: a failed lookup is "not yet".
                auto t = target(request);
                if (!t.ok())
                    return false;
                auto p = place(*t, request);
                if (!p.ok())
                    return false;
                Value got = p->type->get(p->address);
                // Numbers are compared as doubles, so a field holding the integer 3 equals a
                // requested 3.0. Other values go through Value's own comparison.
                if (got.isNumber() && want.isNumber())
                    return got.asDouble() == want.asDouble();
                return got == want;
            };
        } else {
            return Error{"until needs \"scene\", \"path\" or \"target\"+\"field\"+\"equals\""};
        }
        // The condition is tested before the first frame, so one that already holds is answered
        // without moving the game. With a limit of 2 it is tested up to three times: at the start
        // and after each of two frames. A timeout of 0 tests it once.
        for (long long i = 0; !done(); ++i) {
            // A game that asks to quit during the wait ends it too, with the same "timeout"
            // message.
            if (i >= limit || engine.app().quitRequested)
                return Error{"timeout"};
            frame();
        }
        return json::object();
    }

    Result<json> clock(const json& r) {
        if (!host.clock)
            return Error{"the clock can be set only while driving"};
        auto when = platform::LocalDateTime::parseIso(
            r.contains("local") && r["local"].is_string() ? r["local"].get<std::string>() : std::string());
        if (!when)
            return Error{"\"local\" must look like 2026-12-23T10:30:20"};
        host.clock->set(*when);
        return json{{"local", when->iso()}};
    }

    Result<json> seed(const json& r) {
        // nlohmann stores a whole number without a minus sign as unsigned, so 7 passes while -1
        // and 7.0 are refused.
        if (!r.contains("n") || !r["n"].is_number_unsigned())
            return Error{"seed needs a whole number \"n\" of 0 or more"};
        engine.random().seed(r["n"].get<std::uint64_t>());
        return json::object();
    }

    // ---- commands: looking at the scene ---------------------------------------------------------
    Result<json> scene(const json&) {
        auto* s = engine.scenes().active();
        // With no active scene the index is -1, and the request still succeeds.
        return json{{"name", s ? s->name() : ""}, {"index", s ? s->buildIndex() : -1}};
    }

    Result<json> treeCommand(const json& r) {
        // A written -1 needs its own test because count() refuses negative numbers. A missing
        // depth also becomes -1, through the fallback.
        ZV_TRY_ASSIGN(depth, r.contains("depth") && r["depth"] == -1 ? Result<long long>(-1)
                                                                     : count(r, "depth", -1));
        if (r.contains("path")) {
            ZV_TRY_ASSIGN(o, objectAt(r["path"]));
            return json{{"tree", tree(*o, depth)}};
        }
        // The top node isn't a real object: it stands for the scene and gathers the root objects.
        // The depth starts counting at each root, so depth 0 lists the roots with empty "children"
        // lists.
        json root = {{"path", "/"},
                     {"name", engine.scenes().active() ? engine.scenes().active()->name() : ""}};
        json children = json::array();
        for (auto* o : engine.roots())
            children.push_back(tree(*o, depth));
        root["children"] = children;
        return json{{"tree", root}};
    }

    Result<json> find(const json& r) {
        json out = json::array();
        if (r.contains("path")) {
            // An unknown path gives an empty list, not an error as in get or click, so find can be
            // used to ask whether something exists. A path makes the other criteria unused.
            if (auto* o = engine.find(r["path"].is_string() ? r["path"].get<std::string>() : ""))
                out.push_back(describe(*o));
        } else {
            // Without this check collect() would have nothing to test and would list all the
            // objects in the scene.
            if (!r.contains("name") && !r.contains("component") && !r.contains("tag"))
                return Error{"find needs \"path\", \"name\", \"tag\" or \"component\""};
            for (auto* o : engine.roots())
                collect(*o, r, out);
        }
        return json{{"objects", out}};
    }

    // ---- commands: fields and operations --------------------------------------------------------
    Result<json> get(const json& r) {
        ZV_TRY_ASSIGN(t, target(r));
        ZV_TRY_ASSIGN(p, place(t, r));
        return json{{"value", toJson(p.type->get(p.address))}};
    }

    Result<json> set(const json& r) {
        ZV_TRY_ASSIGN(t, target(r));
        ZV_TRY_ASSIGN(p, place(t, r));
        if (!r.contains("value"))
            return Error{"set needs a \"value\""};
        // The type's own set decides whether the value fits; a refusal is answered as the error.
        ZV_TRY(p.type->set(p.address, fromJson(r["value"])));
        // Read back from the field, not echoed from the request, so the answer shows what the
        // field holds after the write.
        return json{{"value", toJson(p.type->get(p.address))}};
    }

    Result<json> call(const json& r) {
        ZV_TRY_ASSIGN(t, target(r));
        ZV_TRY_ASSIGN(method, text(r, "method", "\"hintPowerUpButtonFun\""));
        ValueList args;
        if (r.contains("args")) {
            if (!r["args"].is_array())
                return Error{"\"args\" must be a list"};
            for (auto& e : r["args"])
                args.push_back(fromJson(e));
        }
        // The operation is looked up by name together with the number of arguments, so a wrong
        // count fails here, before anything is called.
        ZV_TRY_ASSIGN(op, t.info->resolveOp(method, static_cast<int>(args.size())));
        auto result = op->call(t.self, args);
        if (!result.ok())
            return Error{"\"" + method + "\": " + result.message()};
        return json{{"value", toJson(*result)}};
    }

    // ---- commands: input ------------------------------------------------------------------------
    Result<json> click(const json& r) {
        ZV_TRY_ASSIGN(o, clickable(r, "path"));
        // One frame runs here, the one that delivers the press. An effect that takes longer has to
        // be waited for with until.
        press(*o);
        return json::object();
    }

    Result<json> drag(const json& r) {
        // The ends of a drag are looked up by path alone, without the check for hidden or covered
        // objects that a click makes.
        ZV_TRY_ASSIGN(from, objectAt(r, "from"));
        ZV_TRY_ASSIGN(to, objectAt(r, "to"));
        ZV_TRY_ASSIGN(wanted, count(r, "steps", 6));
        // Both centres are copied before the first frame. The drag keeps to that straight line if
        // an object moves on the way, and the object pointers aren't used again once frames run.
        auto start = from->worldRect().center(), end = to->worldRect().center();
        // Kept between 2 and 120, so a request for 1 step makes 2 moves and one for 500 makes 120.
        // With the press and the release in frames of their own, the default of 6 steps takes 8
        // frames.
        int steps = static_cast<int>(std::clamp<long long>(wanted, 2, 120));
        pointer(platform::PointerEvent::Kind::Down, start);
        frame();
        for (int i = 1; i <= steps; ++i) {
            // Starting i at 1 and ending at steps puts the last move at the end point: 4 steps
            // give 0.25, 0.5, 0.75 and 1. The release then happens where the pointer already is.
            float t = static_cast<float>(i) / steps;
            pointer(platform::PointerEvent::Kind::Move, start + (end - start) * t);
            frame();
        }
        pointer(platform::PointerEvent::Kind::Up, end);
        frame();
        return json::object();
    }

    Result<json> key(const json& r) {
        ZV_TRY_ASSIGN(name, text(r, "name", "\"escape\" (the back key)"));
        const auto& known = keyNames();
        if (std::find(known.begin(), known.end(), name) == known.end())
            return Error{"unknown key \"" + name +
                         "\"; keys are escape (the back key), return, enter, backspace, tab, space, delete, "
                         "left, right, up, down, home, end, f1 to f12, a to z and 0 to 9"};
        engine.input().pressKey(name);
        frame();
        return json::object();
    }

    Result<json> type(const json& r) {
        ZV_TRY_ASSIGN(o, clickable(r, "path"));
        // Read before the press, so a request without usable text presses nothing.
        ZV_TRY_ASSIGN(typed, text(r, "text", "\"Ada\""));
        // The press runs a frame of its own before the text is queued, so the field has handled
        // the click by the time the text arrives. The return key waits one more frame for the same
        // reason: the text must be in the field first. The whole command runs three frames after
        // the click check.
        press(*o);
        engine.input().queueText(typed);
        frame();
        engine.input().pressKey("return");
        frame();
        return json::object();
    }

    // ---- commands: the rest ---------------------------------------------------------------------
    Result<json> prefs(const json&) {
        if (!host.prefs)
            return Error{"no preference store"};
        json out = json::object();
        // A value that isn't a 64-bit integer is read as a string; std::get would throw for
        // another alternative.
        for (auto& [k, value] : host.prefs->snapshot())
            out[k] = std::holds_alternative<std::int64_t>(value) ? json(std::get<std::int64_t>(value))
                                                                 : json(std::get<std::string>(value));
        return json{{"prefs", out}};
    }

    // The room client as the game sees it: its state and its copy of the room, tables included.
    Result<json> roomCommand(const json&) {
        auto* client = platform::roomClient(engine);
        if (!client)
            return Error{"this game has no room client"};
        // Turns a room table into a JSON object, keeping each value's kind. It serves both the
        // room's own table and the members'.
        auto table = [](const nexo::Table& t) {
            json out = json::object();
            for (const auto& [key, value] : t)
                std::visit(
                    [&out, &key = key](const auto& v) {
                        // Floats are the one kind handled apart, because NaN and infinity have to
                        // become null here as they do in toJson.
                        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, float>)
                            out[key] = std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr);
                        else
                            out[key] = v;
                    },
                    value);
            return out;
        };
        json room = {{"state", nexo::clientStateName(client->state())},
                     {"connected", client->isConnected()},
                     {"inRoom", client->inRoom()}};
        // Outside a room there may be no view. The answer then holds just the state and the two
        // flags, so a reader must not count on "name" or "members".
        if (const nexo::RoomView* view = client->currentRoom()) {
            json members = json::array();
            for (const auto& m : view->members)
                members.push_back({{"actor", m.actor},
                                   {"nick", m.nickname},
                                   {"local", m.isLocal},
                                   {"active", m.isActive},
                                   {"props", table(m.properties)}});
            room["name"] = view->name;
            room["actor"] = view->localActor;
            room["master"] = view->masterActor;
            room["members"] = members;
            room["props"] = table(view->properties);
        }
        return json{{"room", room}};
    }

    Result<json> logCommand(const json& r) {
        ZV_TRY_ASSIGN(all, flag(r, "all", false));
        auto lines = all ? platform::log().lines() : platform::log().linesSince(logMark);
        // Moved on after any successful log request, including one with "all", so the next plain
        // request starts after the lines just answered.
        logMark = platform::log().mark();
        return json{{"lines", lines}};
    }

    Result<json> screenshot(const json& r) {
        ZV_TRY_ASSIGN(file, text(r, "file", "\"menu.png\""));
        if (file.empty())
            return Error{"screenshot needs a \"file\""};
        if (!host.screenshot)
            return Error{"screenshots need the offscreen or sdl backend"};
        // The hook's own failure message becomes the answer; "file" is reported after it has
        // succeeded.
        ZV_TRY(host.screenshot(file));
        return json{{"file", file}};
    }

    Result<json> stats(const json&) {
        // Takes its samples by value and sorts a vector of its own, so the recorded histories keep
        // their order in time.
        auto summary = [](auto samples) {
            std::vector<double> v(samples.begin(), samples.end());
            // Must come before the percentile code, where size() - 1 would wrap round for an empty
            // list.
            if (v.empty())
                return json{{"median", 0}, {"p99", 0}, {"frames", 0}};
            std::sort(v.begin(), v.end());
            auto at = [&](double q) {
                // Picks an existing sample by cutting the position down to a whole index, with no
                // averaging. Of 600 samples the median is at 0.5 x 599 = 299.5, so index 299, and
                // p99 at 593.01, so index 593.
                return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1)))];
            };
            return json{{"median", at(0.5)}, {"p99", at(0.99)}, {"frames", v.size()}};
        };
        long pages = 0, resident = 0;
        // The first two numbers of this Linux file are the total and the resident size in pages.
        // Where it can't be opened, both stay 0 and so does the reported memory.
        std::ifstream statm("/proc/self/statm");
        statm >> pages >> resident;
        return json{{"steps", summary(engine.stats().stepMicros)},
                    {"draw", summary(engine.stats().drawMicros)},
                    {"wholeFrame", summary(frameMicros)},
                    {"unit", "us"},
                    {"residentBytes", resident * 4096L}};
    }

    // Hands the whole request to a host function as JSON text and checks the text that comes back.
    // The ads and social commands differ in the name and the function they pass.
    Result<json> layer(const std::string& name, const std::function<std::string(const std::string&)>& script,
                       const json& r) {
        if (!script)
            return Error{"the " + name + " layer is not part of this build yet"};
        // With exceptions turned off, bad JSON comes back as a discarded value, which the next
        // test catches together with answers that aren't objects.
        json answer = json::parse(script(r.dump()), nullptr, false);
        if (answer.is_discarded() || !answer.is_object())
            return Error{"the " + name + " layer gave no answer"};
        // An "error" inside the layer's answer becomes the request's own error, so the caller sees
        // "ok":false and not a success that carries an error text.
        if (answer.contains("error"))
            return Error{answer["error"].is_string() ? answer["error"].get<std::string>()
                                                     : answer["error"].dump()};
        return answer;
    }
    Result<json> ads(const json& r) {
        return layer("ads", host.ads, r);
    }
    Result<json> social(const json& r) {
        return layer("social", host.social, r);
    }

    Result<json> quitCommand(const json&) {
        quit = true;
        return json::object();
    }

    Result<json> help(const json&);

    // ---- the table ------------------------------------------------------------------------------
    struct Command {
        const char* name;
        Result<json> (Impl::*handler)(const json&);
        const char* help;
    };
    static const std::vector<Command>& commands();

    Result<json> run(const json& r) {
        if (!r.is_object() || !r.contains("cmd") || !r["cmd"].is_string())
            return Error{"a request is an object with a \"cmd\" string ({\"cmd\":\"help\"} lists them)"};
        // Copied out of the request and compared exactly, so a command name in capitals is
        // unknown.
        std::string cmd = r["cmd"].get<std::string>();
        for (auto& c : commands())
            if (cmd == c.name)
                return (this->*c.handler)(r);
        return Error{"unknown command \"" + cmd + "\" ({\"cmd\":\"help\"} and docs/driver.md list them)"};
    }
};

const std::vector<Driver::Impl::Command>& Driver::Impl::commands() {
    // Built once and read by both run() and help(). A new command needs a handler and a row here;
    // without the row it can't be called and isn't listed.
    static const std::vector<Command> table = {
        {"advance", &Impl::advance, "runs round(seconds x 60) frames, or \"frames\":N"},
        {"until", &Impl::until,
         "runs frames until \"scene\" has run a whole frame, \"path\" has that \"active\", or a "
         "\"target\"'s \"field\" \"equals\" a value; \"timeout\" in game seconds (default 10)"},
        {"clock", &Impl::clock, "sets the local date and time: \"local\":\"2026-12-23T10:30:20\""},
        {"seed", &Impl::seed, "reseeds the one random source: \"n\":7"},
        {"scene", &Impl::scene, "answers the active scene's \"name\" and build \"index\""},
        {"tree", &Impl::treeCommand, "answers the object tree (optional \"path\", \"depth\")"},
        {"find", &Impl::find, "answers the objects matching \"path\", or \"name\", \"tag\", \"component\""},
        {"get", &Impl::get,
         "reads a \"target\"'s \"field\" (dotted paths like \"cardsInventoryItems.3.id\")"},
        {"set", &Impl::set,
         "writes a checked \"value\" to a \"target\"'s \"field\"; answers it as it now reads"},
        {"call", &Impl::call,
         "calls a \"target\"'s \"method\" with \"args\" (a list); answers its \"value\""},
        {"click", &Impl::click,
         "presses and releases at the centre of \"path\", which must be shown and on top"},
        {"drag", &Impl::drag, "drags from \"from\" to \"to\" in \"steps\" moves (default 6), one frame each"},
        {"key", &Impl::key, "presses the key \"name\" (\"escape\" is the back key) and runs one frame"},
        {"type", &Impl::type, "clicks the input field at \"path\", types \"text\" and presses return"},
        {"prefs", &Impl::prefs, "answers every key of the preference store"},
        {"room", &Impl::roomCommand,
         "answers the room client's state and its copy of the room: members and tables"},
        {"log", &Impl::logCommand,
         "answers the debug log lines since the last log request (\"all\":true: all)"},
        {"screenshot", &Impl::screenshot, "writes a PNG of the current frame to \"file\""},
        {"stats", &Impl::stats, "answers CPU time per frame of the steps and drawing, and resident memory"},
        {"ads", &Impl::ads,
         "scripts the house adverts: \"videoReady\", \"interstitialLoaded\", \"loadDelay\", the next "
         "\"result\" (\"delay\", \"twice\", \"times\"), \"clear\", \"press\" skip or close; answers their "
         "state"},
        {"social", &Impl::social,
         "scripts the offline social stand-in: answer accept/cancel/fail (name, friends, error, delay, "
         "times), "
         "clear; answers its state"},
        {"help", &Impl::help, "answers every command with its one-line help"},
        {"quit", &Impl::quitCommand, "ends the program after answering"},
    };
    return table;
}

Result<json> Driver::Impl::help(const json&) {
    json out = json::array();
    // Walks the same table that run() searches, so the list of commands can't drift from what is
    // accepted.
    for (auto& c : commands())
        out.push_back({{"cmd", c.name}, {"help", c.help}});
    return json{{"commands", out}};
}

Driver::Driver(DriverHost host) : m(std::make_unique<Impl>(std::move(host))) {}
// Defined here, where Impl is a complete type, because the unique_ptr needs that to delete it.
Driver::~Driver() = default;

std::string Driver::handle(const std::string& line) {
    // Parsing without exceptions gives a discarded value for bad input, which is answered below
    // without an "id", "frame" or "scene".
    json request = json::parse(line, nullptr, false);
    json answer;
    if (request.is_discarded()) {
        answer = {{"ok", false}, {"error", "malformed request: not JSON"}};
        return answer.dump();
    }
    // Copied back before the command runs, so a failed request carries its id as well. The id may
    // be any JSON value.
    if (request.is_object() && request.contains("id"))
        answer["id"] = request["id"];
    // Every handler checks what it reads, so an exception here is a driver bug; it still becomes
    // an answer rather than ending the game.
    try {
        auto body = m->run(request);
        answer["ok"] = body.ok();
        // Merges the handler's keys into the answer, replacing any of the same name already there.
        // "frame" is written afterwards, as is "scene" when one is active, so those two win over
        // the handler's.
        if (body.ok())
            answer.update(*body);
        else
            answer["error"] = body.message();
    } catch (const std::exception& e) {
        // Overwrites whatever "ok" was set before the throw. Frames that ran or fields that were
        // written before the exception are not undone.
        answer["ok"] = false;
        answer["error"] = std::string("the driver failed on this request: ") + e.what();
    }
    // Read after the command, so the number includes the frames it ran.
    answer["frame"] = m->engine.frameCount();
    if (auto* s = m->engine.scenes().active())
        answer["scene"] = s->name();
    // Compact output keeps the answer on one line, which a protocol of one answer per line needs.
    // Bytes that aren't valid UTF-8 are replaced; by default dump would throw on them, and this
    // call is outside the try block.
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

int Driver::run(std::istream& in, std::ostream& out) {
    std::string line;
    // Both quit flags are tested before getline, so the loop doesn't block on another line once
    // quitting was asked for. The end of the input ends it as well.
    while (!m->quit && !m->engine.app().quitRequested && std::getline(in, line)) {
        // Blank lines, including a lone carriage return, get no answer, so a client must not wait
        // for one.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        if (line.size() > (1u << 20)) {
            // An overlong line is answered without being parsed, so the answer can't carry the
            // request's id. The loop then goes on with the next line.
            out << json{{"ok", false}, {"error", "request longer than 1 MiB"}}.dump() << "\n" << std::flush;
            continue;
        }
        // Flushed after each answer, because a client that waits for the answer before sending
        // more would otherwise hang on buffered output.
        out << handle(line) << "\n" << std::flush;
    }
    return 0;
}

} // namespace zarvello
