/*
 * Steers the house-advert SDK object from a JSON request and answers with JSON text. driveHouseAds
 * parses the request and copies the current overrides and load delay into locals, which the fields
 * given replace as they are checked. Once the fields have passed, the copies are written back, the
 * script is cleared or extended, and a skip or close is pressed, in that order. stateOf then reads
 * the SDK object afresh for the answer. Nothing is remembered here between calls; whatever lasts
 * is held by the SDK object.
 */
#include "app/AdsScript.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/ads/HouseAdsSdk.h"

namespace zarvello {

using json = nlohmann::json;

namespace {

json stateOf(const platform::HouseAdsSdk& sdk) {
    const auto& record = sdk.record();
    // An unset override is reported as "auto", the word the request itself takes, so a reported
    // value can be sent back unchanged.
    auto readiness = [](const std::optional<bool>& forced) { return forced ? json(*forced) : json("auto"); };
    return {{"backend", std::string(sdk.backendName())},
            {"bannerVisible", sdk.isBannerVisible()},
            {"interstitialLoaded", sdk.isInterstitialLoaded()},
            {"videoReady", sdk.isVideoReady()},
            {"forcedInterstitial", readiness(sdk.interstitialOverride)},
            {"forcedVideo", readiness(sdk.videoReadyOverride)},
            {"loadDelay", sdk.loadSeconds},
            {"showing", sdk.showing()},
            {"played", sdk.videoPlayed()},
            {"scripted", sdk.scriptedLeft()},
            {"bannersShown", record.bannersShown},
            {"interstitialsShown", record.interstitialsShown},
            {"interstitialRequests", record.interstitialRequests},
            {"videosShown", record.videosShown},
            {"results", record.results},
            {"lastPlacement", record.lastPlacement},
            {"lastResult", record.lastResult}};
}

json error(std::string text) {
    return {{"error", std::move(text)}};
}

// "auto", true or false into a forced readiness; false when the value is none of them.
bool readiness(const json& value, std::optional<bool>& out) {
    if (value.is_boolean()) {
        out = value.get<bool>();
        return true;
    }
    // "auto" empties the optional, which hands readiness back to the load delay. On a refused
    // value out keeps what it held.
    if (value.is_string() && value.get<std::string>() == "auto") {
        out.reset();
        return true;
    }
    return false;
}

} // namespace

std::string driveHouseAds(platform::HouseAdsSdk* sdk, const std::string& text) {
    if (!sdk)
        return error("the advertising SDK is not the house-advert stand-in: nothing to script").dump();
    // With exceptions off, malformed text yields a discarded value, which is not an object either,
    // so the one check below covers both cases.
    json r = json::parse(text, nullptr, false);
    if (!r.is_object())
        return error("ads needs a JSON object").dump();
    // "cmd" and "id" have no effect here, but the driver forwards its whole request, so they must
    // be accepted. A new field has to be added to this list as well as read below.
    static const char* known[] = {"cmd",       "id",     "videoReady", "interstitialLoaded",
                                  "loadDelay", "result", "delay",      "twice",
                                  "times",     "clear",  "press"};
    for (auto& [key, value] : r.items())
        if (std::find(std::begin(known), std::end(known), key) == std::end(known))
            return error(
                       "ads does not know \"" + key +
                       "\"; it takes videoReady, interstitialLoaded, loadDelay, result, delay, twice, times, "
                       "clear and press")
                .dump();

    // Everything is checked before anything changes.
    std::optional<bool> video = sdk->videoReadyOverride, interstitial = sdk->interstitialOverride;
    if (r.contains("videoReady") && !readiness(r["videoReady"], video))
        return error("\"videoReady\" is true, false or \"auto\" (follow the load delay)").dump();
    if (r.contains("interstitialLoaded") && !readiness(r["interstitialLoaded"], interstitial))
        return error("\"interstitialLoaded\" is true, false or \"auto\" (follow the load delay)").dump();
    // An absent key counts as success and leaves out untouched, so the caller's starting value
    // stands. Both ends are allowed: 0 and 3600 pass, -1 and 3601 do not. The type test must come
    // first, since get<double> throws on a string.
    auto seconds = [&](const char* key, double& out) {
        if (!r.contains(key))
            return true;
        if (!r[key].is_number() || r[key].get<double>() < 0 || r[key].get<double>() > 3600)
            return false;
        out = r[key].get<double>();
        return true;
    };
    // loadDelay starts from the SDK's present value, so leaving it out changes nothing, while
    // delay starts at 0 for each request.
    double loadDelay = sdk->loadSeconds, delay = 0;
    if (!seconds("loadDelay", loadDelay))
        return error("\"loadDelay\" is seconds from 0 to 3600").dump();
    if (!seconds("delay", delay))
        return error("\"delay\" is seconds from 0 to 3600").dump();
    if (r.contains("twice") && !r["twice"].is_boolean())
        return error("\"twice\" is true or false").dump();
    if (r.contains("clear") && !r["clear"].is_boolean())
        return error("\"clear\" is true or false").dump();
    int times = 1;
    if (r.contains("times")) {
        if (!r["times"].is_number_integer() || r["times"].get<long long>() < 1 ||
            r["times"].get<long long>() > 100)
            return error("\"times\" is a whole number from 1 to 100").dump();
        times = r["times"].get<int>();
    }
    std::optional<platform::VideoResult> result;
    if (r.contains("result")) {
        std::string name = r["result"].is_string() ? r["result"].get<std::string>() : "";
        if (name == "finished")
            result = platform::VideoResult::Finished;
        else if (name == "skipped")
            result = platform::VideoResult::Skipped;
        else if (name == "failed")
            result = platform::VideoResult::Failed;
        else
            return error("\"result\" is one of \"finished\", \"skipped\", \"failed\"").dump();
    }
    std::string press;
    if (r.contains("press")) {
        press = r["press"].is_string() ? r["press"].get<std::string>() : "";
        if (press != "skip" && press != "close")
            return error("\"press\" is \"skip\" or \"close\"").dump();
    }

    sdk->videoReadyOverride = video;
    sdk->interstitialOverride = interstitial;
    sdk->loadSeconds = loadDelay;
    // Clearing comes before queuing, so "clear" and "result" in one request leave just the new
    // results in the script.
    if (r.value("clear", false))
        sdk->clearScript();
    // "delay", "twice" and "times" take effect only together with "result". For example,
    // "finished" with "times":3 and "delay":2 queues three equal entries, each with a delay of 2
    // seconds.
    if (result)
        for (int i = 0; i < times; ++i)
            sdk->script({*result, delay, r.value("twice", false)});
    json answer = {{"ads", json::object()}};
    if (!press.empty()) {
        bool pressed = press == "skip" ? sdk->pressSkip() : sdk->pressClose();
        if (!pressed)
            return error("nothing to " + press + " now (showing " + sdk->showing() + ")").dump();
    }
    answer["ads"] = stateOf(*sdk);
    return answer.dump();
}

} // namespace zarvello
