/*
 * Answers social calls without a network: initialising succeeds, while logins, requests, shares,
 * invitations and pictures get one fixed error. Each call makes a handle and a shared state, then
 * posts its answer to m_queue, so the caller holds the handle before the callback can run.
 */
#include "platform/social/NullSocialSdk.h"

namespace platform {

namespace {

// Runs `done` with `result` on the queue unless the call was cancelled by then.
template <class Result, class Callback>
PendingCall answerLater(MainThreadQueue& queue, Result result, Callback done) {
    auto [call, state] = PendingCall::make();
    queue.post([state = state, result = std::move(result), done = std::move(done)] {
        if (state->complete() && done)
            done(result);
    });
    return std::move(call);
}

} // namespace

PendingCall NullSocialSdk::initialise(InitCallback done) {
    auto [call, state] = PendingCall::make();
    // This does not use answerLater because the flag is set before complete() is asked: even a
    // cancelled call leaves the SDK initialised, and done already sees isInitialised() as true.
    m_queue.post([this, state = state, done = std::move(done)] {
        m_initialised = true;
        if (state->complete() && done)
            done();
    });
    return std::move(call);
}

PendingCall NullSocialSdk::logIn(std::vector<std::string>, LoginCallback done) {
    SocialLoginResult result;
    result.error = std::string(errorText);
    return answerLater(m_queue, std::move(result), std::move(done));
}

PendingCall NullSocialSdk::fail(ResultCallback done) {
    SocialResult result;
    result.error = std::string(errorText);
    return answerLater(m_queue, std::move(result), std::move(done));
}

PendingCall NullSocialSdk::graphRequest(std::string, std::string, ResultCallback done) {
    return fail(std::move(done));
}

PendingCall NullSocialSdk::shareLink(SocialShareDef, ResultCallback done) {
    return fail(std::move(done));
}

PendingCall NullSocialSdk::appRequest(SocialAppRequestDef, ResultCallback done) {
    return fail(std::move(done));
}

PendingCall NullSocialSdk::fetchPicture(std::string address, PictureCallback done) {
    SocialPicture picture;
    picture.error = std::string(errorText);
    // The address is filled in on failure too: "/1/picture" comes back as "null:/1/picture", so
    // the callback can tell which picture failed.
    picture.address = graphAddress(address);
    return answerLater(m_queue, std::move(picture), std::move(done));
}

} // namespace platform
