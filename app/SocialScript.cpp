/*
 * Turns one JSON request into calls on the offline social SDK and answers with JSON text. A
 * request passes through parsing, an optional clearing of the script, checks of the scripted
 * answer, and queueing. The state is read last, so the reply already reflects what this request
 * did.
 */
#include "app/SocialScript.h"

#include <nlohmann/json.hpp>

#include "platform/social/OfflineSocialSdk.h"

namespace zarvello {

using json = nlohmann::json;

namespace {

// nlohmann::json makes an object of a braced list only when each element is a pair starting with a
// string; an entry of another shape would turn that level into an array.
json stateOf(const platform::OfflineSocialSdk& sdk) {
    const auto& record = sdk.record();
    return {{"backend", std::string(sdk.backendName())},
            {"loggedIn", sdk.isLoggedIn()},
            {"name", sdk.loggedInName()},
            {"userId", sdk.userId()},
            {"scripted", sdk.scriptedLeft()},
            {"logins", record.logins},
            {"shares", record.shares},
            {"invitations", record.invitations},
            {"dialogsShown", record.dialogsShown},
            {"lastShare",
             {{"title", record.lastShare.title},
              {"description", record.lastShare.description},
              {"contentUrl", record.lastShare.contentUrl}}},
            {"lastInvitation", {{"message", record.lastRequest.message}, {"to", record.lastRecipients}}}};
}

json refusal(std::string text) {
    return {{"error", std::move(text)}};
}

} // namespace

std::string driveOfflineSocial(platform::OfflineSocialSdk* sdk, const std::string& text) {
    if (!sdk)
        return refusal("the social network is not the offline stand-in (social.graphHost is set): nothing to "
                       "script")
            .dump();
    // With exceptions off, malformed text parses to a discarded value, which is no object either,
    // so broken syntax and a valid non-object such as [1] get the same refusal.
    json r = json::parse(text, nullptr, false);
    if (!r.is_object())
        return refusal("social needs a JSON object").dump();
    // Runs before the answer is queued, so one request can drop the old script and start a new
    // one.
    if (r.value("clear", false))
        sdk->clearScript();
    // Without "answer" the other answer fields, "times" included, are ignored: {} merely reports
    // the state.
    if (r.contains("answer")) {
        if (!r["answer"].is_string())
            return refusal("\"answer\" is one of \"accept\", \"cancel\", \"fail\"").dump();
        std::string answer = r["answer"].get<std::string>();
        platform::OfflineSocialSdk::Scripted next;
        using A = platform::OfflineSocialSdk::Scripted::Answer;
        if (answer == "accept")
            next.answer = A::Accept;
        else if (answer == "cancel")
            next.answer = A::Cancel;
        else if (answer == "fail")
            next.answer = A::Fail;
        else
            return refusal("\"answer\" is one of \"accept\", \"cancel\", \"fail\", not \"" + answer + "\"")
                .dump();
        if (r.contains("name") && !r["name"].is_string())
            return refusal("\"name\" is a string").dump();
        if (r.contains("error") && !r["error"].is_string())
            return refusal("\"error\" is a string").dump();
        // Compared as long long so that 5000000000 is refused here instead of being narrowed by
        // the int conversion below.
        if (r.contains("friends") &&
            (!r["friends"].is_number_integer() || r["friends"].get<long long>() < 0 ||
             r["friends"].get<long long>() > 1000))
            return refusal("\"friends\" is a whole number from 0 to 1000").dump();
        if (r.contains("delay") &&
            (!r["delay"].is_number() || r["delay"].get<double>() < 0 || r["delay"].get<double>() > 3600))
            return refusal("\"delay\" is seconds from 0 to 3600").dump();
        next.name = r.value("name", std::string());
        next.error = r.value("error", std::string());
        // Leaving "friends" out gives 3, while an explicit 0 stays 0.
        next.friends = r.contains("friends") ? r["friends"].get<int>() : 3;
        next.delaySeconds = r.value("delay", 0.0);
        int times = 1;
        if (r.contains("times")) {
            if (!r["times"].is_number_integer() || r["times"].get<long long>() < 1 ||
                r["times"].get<long long>() > 100)
                return refusal("\"times\" is a whole number from 1 to 100").dump();
            times = r["times"].get<int>();
        }
        // Reached only once every field has passed, so a refused answer queues nothing; "times":3
        // queues three equal answers.
        for (int i = 0; i < times; ++i)
            sdk->script(next);
    }
    return json{{"social", stateOf(*sdk)}}.dump();
}

} // namespace zarvello
