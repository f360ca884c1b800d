/*
 * Answers social calls inside the process, from a queued script, from the player through dialogs,
 * or from generated data. The calls share one shape: make a PendingCall, pick the source of the
 * answer, and hand the work to later(), which runs it through the main-thread queue unless the
 * call was cancelled first. The login name is the only account state; the token and user id are
 * computed from it on demand, and remember() is the one place that changes it after construction.
 * State changes such as the session, the counters and the last share happen inside the deferred
 * work, so a cancelled call leaves them untouched.
 */
#include "platform/social/OfflineSocialSdk.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "platform/codec/ImageCodec.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/Prefs.h"

namespace platform {

namespace {

// Ids and picture colours are derived from this hash, so changing either constant gives existing
// names a new user id and every id a new picture.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    // Bytes are read as unsigned so that UTF-8 bytes from 0x80 up are not taken for negative
    // values, which would pass the control-character test below; they are copied through
    // unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// "/<id>/picture…" (with or without the "offline:" scheme) → the id, or empty.
std::string pictureOwner(std::string_view address) {
    // Eight is the length of "offline:". With it removed, "offline:/123/picture?width=256" and
    // "/123/picture" both give "123".
    if (address.starts_with("offline:"))
        address.remove_prefix(8);
    if (!address.starts_with("/"))
        return {};
    address.remove_prefix(1);
    auto slash = address.find('/');
    // An empty id ("//picture") is refused, as is a path with no second slash. Only the start of
    // the remainder is compared, so a query may follow "/picture".
    if (slash == std::string_view::npos || slash == 0 || !address.substr(slash).starts_with("/picture"))
        return {};
    return std::string(address.substr(0, slash));
}

} // namespace

OfflineSocialSdk::OfflineSocialSdk(Engine& engine, Prefs* prefs, const ImageCodec* codec)
    : m_engine(engine), m_prefs(prefs), m_codec(codec), m_queue(engine) {
    // Restores the session of an earlier run. An empty name means logged out, so a missing key
    // needs no special case; without a preference store the session lasts for this object only.
    if (m_prefs)
        m_name = m_prefs->getString(sessionKey, "");
    // Delayed work is checked against unscaled time on each pump, so a change of the game's time
    // scale does not stretch the delays.
    m_pump = m_engine.addPump([this] {
        double now = m_engine.time().unscaledTime();
        // Work whose time has come moves to the queue, in the order it was asked for.
        auto due = std::stable_partition(m_timed.begin(), m_timed.end(),
                                         [now](const Timed& t) { return t.at > now; });
        std::vector<Timed> ready(std::make_move_iterator(due), std::make_move_iterator(m_timed.end()));
        m_timed.erase(due, m_timed.end());
        // The due entries were taken out of the list before this loop, so each is posted once.
        // Whether the call was cancelled is tested when the queue runs the work, not here, so a
        // cancel in between still counts.
        for (auto& t : ready)
            m_queue.post([state = t.state, work = std::move(t.work)] {
                if (state->complete())
                    work();
            });
    });
}

// The handler holds only a weak reference to the self pointer. Once the destructor has reset it,
// lock() fails and a late cancel does nothing instead of reaching a destroyed object.
std::function<void()> OfflineSocialSdk::closeOnCancel() {
    return [self = std::weak_ptr<OfflineSocialSdk*>(m_self)] {
        if (auto alive = self.lock())
            if ((*alive)->m_dialogs)
                (*alive)->m_dialogs->close();
    };
}

OfflineSocialSdk::~OfflineSocialSdk() {
    // Released first, so that a cancel arriving from here on, even while the dialogs are closing,
    // no longer reaches this object. The pump captures `this` and has to be removed before the
    // members go.
    m_self.reset();
    m_engine.removePump(m_pump);
    if (m_dialogs)
        m_dialogs->close();
}

void OfflineSocialSdk::later(std::shared_ptr<PendingCall::State> state, double delay,
                             std::function<void()> work) {
    // Work without a delay skips the timed list but still goes through the queue, so a requester's
    // callback does not run inside the call that asked for it.
    if (delay > 0) {
        m_timed.push_back({m_engine.time().unscaledTime() + delay, std::move(state), std::move(work)});
        return;
    }
    m_queue.post([state = std::move(state), work = std::move(work)] {
        if (state->complete())
            work();
    });
}

// Takes the answer off the queue when the call is made, not when it is delivered: a scripted call
// that is then cancelled has still used up its entry.
std::optional<OfflineSocialSdk::Scripted> OfflineSocialSdk::nextScripted() {
    if (m_script.empty())
        return std::nullopt;
    Scripted next = std::move(m_script.front());
    m_script.pop_front();
    return next;
}

// An empty name ends the session, and its key is deleted rather than stored as empty text. Saving
// at once keeps the stored session in step with the one in memory.
void OfflineSocialSdk::remember(std::string name) {
    m_name = std::move(name);
    if (m_prefs) {
        if (m_name.empty())
            m_prefs->deleteKey(sessionKey);
        else
            m_prefs->setString(sessionKey, m_name);
        m_prefs->save();
    }
}

std::string OfflineSocialSdk::idOf(std::string_view name) {
    // The remainder lies between 0 and 8999999999, so the sum runs from 1000000000 to 9999999999
    // and has ten digits without padding.
    return std::to_string(1000000000ull + fnv1a(name) % 9000000000ull);
}

std::string OfflineSocialSdk::accessToken() const {
    return m_name.empty() ? std::string() : "offline-" + idOf(m_name);
}

PendingCall OfflineSocialSdk::initialise(InitCallback done) {
    auto [call, state] = PendingCall::make();
    later(state, 0, [this, done = std::move(done)] {
        // Set before the callback so that the callback already sees isInitialised() as true. A
        // cancelled call leaves the flag as it was.
        m_initialised = true;
        if (done)
            done();
    });
    return std::move(call);
}

PendingCall OfflineSocialSdk::logIn(std::vector<std::string> readPermissions, LoginCallback done) {
    auto [call, state] = PendingCall::make(closeOnCancel());
    // The common end of every login path. Allowed, cancelled and failed are told apart by the two
    // flags and the error text; with neither flag set, the error says why.
    auto answer = [this, done](bool allowed, bool cancelled, std::string name, std::string error) {
        SocialLoginResult result;
        result.cancelled = cancelled;
        result.error = std::move(error);
        if (allowed) {
            if (name.empty())
                name = "Player";
            // Must come before the token and user id are read below, because both are computed
            // from the stored name.
            remember(std::move(name));
            ++m_record.logins;
            result.accessToken = accessToken();
            result.userId = userId();
            // The granted list is fixed and does not depend on the permissions asked for; those
            // are only passed on to the dialog.
            result.grantedPermissions = {"public_profile", "email"};
        }
        if (done)
            done(result);
    };
    // A script wins even over a saved session, so a scripted cancel or failure can be played while
    // somebody is logged in.
    if (auto scripted = nextScripted()) {
        later(state, scripted->delaySeconds, [answer, s = *scripted] {
            using A = Scripted::Answer;
            answer(s.answer == A::Accept, s.answer == A::Cancel, s.name,
                   s.answer == A::Fail ? (s.error.empty() ? std::string(scriptedFailText) : s.error) : "");
        });
    } else if (!m_name.empty()) {
        // A session from before: the network would not ask again.
        later(state, 0, [this, answer] { answer(true, false, m_name, ""); });
    } else if (m_dialogs) {
        ++m_record.dialogsShown;
        m_dialogs->showLogin(
            "", std::move(readPermissions), [this, state = state, answer](bool allowed, std::string name) {
                // The dialog's answer goes through the queue too, so the callback runs after the
                // dialog's own handler has returned, and a cancel in between still suppresses it.
                later(state, 0,
                      [answer, allowed, name = std::move(name)] { answer(allowed, !allowed, name, ""); });
            });
    } else {
        later(state, 0, [answer] { answer(false, false, "", std::string(noDialogText)); });
    }
    return std::move(call);
}

void OfflineSocialSdk::logOut() {
    remember({});
}

PendingCall OfflineSocialSdk::graphRequest(std::string path, std::string, ResultCallback done) {
    auto [call, state] = PendingCall::make();
    // The answer is put together now and only delivered later, so logging in or out in between
    // does not change it. The method argument is ignored.
    SocialResult result;
    std::string owner = pictureOwner(path);
    if (m_name.empty()) {
        result.error = "not logged in (offline social stand-in)";
    } else if (path.starts_with("/me?fields=") || path == "/me") {
        std::string id = userId();
        result.hasResultDictionary = true;
        result.resultDictionary = {{"id", id}, {"first_name", m_name}, {"email", ""}};
        result.rawResult =
            "{\"id\":" + jsonString(id) + ",\"first_name\":" + jsonString(m_name) + ",\"email\":\"\"}";
    } else if (!owner.empty() && path.find("redirect=false") != std::string::npos) {
        // The dictionary value for "data" is itself JSON text, which the caller has to parse again
        // for "url". That address is in the form fetchPicture() accepts, and the size is 256 by
        // 256 whatever the request named.
        std::string data = "{\"height\":256,\"is_silhouette\":false,\"url\":" +
                           jsonString("offline:/" + owner + "/picture?width=256&height=256") +
                           ",\"width\":256}";
        result.hasResultDictionary = true;
        result.resultDictionary = {{"data", data}};
        result.rawResult = "{\"data\":" + data + "}";
    } else {
        result.error = "the offline social network has no graph path " + path;
    }
    later(state, 0, [done = std::move(done), result = std::move(result)] {
        if (done)
            done(result);
    });
    return std::move(call);
}

PendingCall OfflineSocialSdk::shareLink(SocialShareDef share, ResultCallback done) {
    auto [call, state] = PendingCall::make(closeOnCancel());
    // Keeps its own copy of the share, because the original is moved into the dialog further down
    // while the record needs it when the post is confirmed.
    auto answer = [this, done, share](bool posted, bool cancelled, std::string error) {
        SocialResult result;
        result.cancelled = cancelled;
        result.error = std::move(error);
        if (posted) {
            ++m_record.shares;
            m_record.lastShare = share;
            // Numbered after the counter has gone up, so the first post is "offline-post-1".
            std::string id = "offline-post-" + std::to_string(m_record.shares);
            result.hasResultDictionary = true;
            result.resultDictionary = {{"postId", id}};
            result.rawResult = "{\"postId\":" + jsonString(id) + "}";
        }
        if (done)
            done(result);
    };
    if (auto scripted = nextScripted()) {
        later(state, scripted->delaySeconds, [answer, s = *scripted] {
            using A = Scripted::Answer;
            answer(s.answer == A::Accept, s.answer == A::Cancel,
                   s.answer == A::Fail ? (s.error.empty() ? std::string(scriptedFailText) : s.error) : "");
        });
    } else if (m_dialogs) {
        ++m_record.dialogsShown;
        m_dialogs->showShare(std::move(share), std::string(shareNote),
                             [this, state = state, answer](bool posted) {
                                 later(state, 0, [answer, posted] { answer(posted, !posted, ""); });
                             });
    } else {
        later(state, 0, [answer] { answer(false, false, std::string(noDialogText)); });
    }
    return std::move(call);
}

PendingCall OfflineSocialSdk::appRequest(SocialAppRequestDef request, ResultCallback done) {
    auto [call, state] = PendingCall::make(closeOnCancel());
    auto answer = [this, done, request](std::vector<std::string> to, bool cancelled, std::string error) {
        SocialResult result;
        result.cancelled = cancelled;
        result.error = std::move(error);
        // The cancelled flag and the error are filled in first because ok() judges the result by
        // them; only a successful invitation is counted and recorded.
        if (result.ok()) {
            ++m_record.invitations;
            m_record.lastRequest = request;
            m_record.lastRecipients = to;
            // The dictionary holds strings, so the recipients are stored as the text of a JSON
            // array, for example ["1","2"]; the raw result embeds the same text unquoted.
            std::string list = "[";
            for (std::size_t i = 0; i < to.size(); ++i)
                list += (i ? "," : "") + jsonString(to[i]);
            list += "]";
            std::string id = "offline-request-" + std::to_string(m_record.invitations);
            result.hasResultDictionary = true;
            result.resultDictionary = {{"request", id}, {"to", list}};
            result.rawResult = "{\"request\":" + jsonString(id) + ",\"to\":" + list + "}";
        }
        if (done)
            done(result);
    };
    // Zero or a negative maximum means no limit, expressed as a number far above any list here so
    // that the code below needs one comparison only.
    int cap = request.maxRecipients > 0 ? request.maxRecipients : 1 << 30;
    // Tested before the script, so an invitation with preset recipients does not use up a scripted
    // answer. Five recipients with a maximum of 2 are cut to the first two.
    if (!request.recipients.empty()) {
        // Preset recipients need no dialog.
        std::vector<std::string> to(request.recipients.begin(),
                                    request.recipients.begin() +
                                        std::min<std::size_t>(cap, request.recipients.size()));
        later(state, 0, [answer, to] { answer(to, false, ""); });
    } else if (auto scripted = nextScripted()) {
        later(state, scripted->delaySeconds, [answer, s = *scripted, cap, name = m_name] {
            using A = Scripted::Answer;
            std::vector<std::string> to;
            if (s.answer == A::Accept) {
                const auto friends = generatedFriends(name);
                // Limited by both the maximum and the generated list: 3 friends with a maximum of
                // 2 gives 2, and a negative number gives 0, which is then reported as cancelled.
                int n = std::clamp(s.friends, 0, std::min<int>(cap, static_cast<int>(friends.size())));
                for (int i = 0; i < n; ++i)
                    to.push_back(friends[i].id);
            }
            // Sending to nobody is closing the dialog.
            bool cancelled = s.answer == A::Cancel || (s.answer == A::Accept && to.empty());
            answer(to, cancelled,
                   s.answer == A::Fail ? (s.error.empty() ? std::string(scriptedFailText) : s.error) : "");
        });
    } else if (m_dialogs) {
        ++m_record.dialogsShown;
        m_dialogs->showInvite(request.message, generatedFriends(m_name), request.maxRecipients,
                              std::string(inviteNote),
                              [this, state = state, answer, cap](bool sent, std::vector<std::string> ids) {
                                  // The maximum is applied again to what the dialog returns, so
                                  // the limit holds even if the dialog does not enforce it.
                                  if (static_cast<int>(ids.size()) > cap)
                                      ids.resize(cap);
                                  bool cancelled = !sent || ids.empty();
                                  later(state, 0, [answer, ids = std::move(ids), cancelled] {
                                      answer(cancelled ? std::vector<std::string>{} : ids, cancelled, "");
                                  });
                              });
    } else {
        later(state, 0, [answer] { answer({}, false, std::string(noDialogText)); });
    }
    return std::move(call);
}

// Needs no login. The picture is drawn and encoded during this call and only its delivery waits,
// so cancelling saves the callback but not the work.
PendingCall OfflineSocialSdk::fetchPicture(std::string address, PictureCallback done) {
    auto [call, state] = PendingCall::make();
    SocialPicture picture;
    // The address is filled in before anything can fail, so an error answer also says which
    // picture it belongs to.
    picture.address = address.starts_with("offline:") ? address : graphAddress(address);
    std::string owner = pictureOwner(address);
    if (owner.empty()) {
        picture.error = "the offline social network has no picture at " + address;
    } else if (!m_codec) {
        // The order of these tests matters: the codec is used only once there is an owner to draw
        // and the codec is known to exist.
        picture.error = "no image codec to draw the offline picture";
    } else if (auto jpeg = m_codec->encodeJpeg(*generatedPicture(owner), 90); !jpeg) {
        picture.error = "the offline picture could not be encoded: " + jpeg.error().message;
    } else {
        picture.bytes.assign(jpeg->begin(), jpeg->end());
    }
    later(state, 0, [done = std::move(done), picture = std::move(picture)] {
        if (done)
            done(picture);
    });
    return std::move(call);
}

std::vector<SocialFriend> OfflineSocialSdk::generatedFriends(std::string_view except) {
    // One more than are offered, so that twelve remain when one has the player's name.
    static const char* names[] = {"Ada",  "Bilal", "Chiara", "Dmitri", "Emeka", "Fumiko", "Gustavo",
                                  "Hana", "Ines",  "Jonas",  "Kalani", "Leila", "Mateo"};
    constexpr std::size_t offered = 12;
    auto sameName = [except](std::string_view name) {
        // Comparing the lengths first keeps std::equal from reading past the end of the shorter
        // name. The casts are needed because tolower is undefined for negative character values.
        return name.size() == except.size() &&
               std::equal(name.begin(), name.end(), except.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    std::vector<SocialFriend> list;
    for (const char* name : names)
        if (list.size() < offered && !sameName(name))
            list.push_back({idOf(std::string("friend:") + name), name});
    return list;
}

SpritePtr OfflineSocialSdk::generatedPicture(std::string_view userId, int side) {
    std::uint64_t h = fnv1a(userId);
    auto channel = [&](int shift, int low) {
        // With low at 40 this gives 40 + (0 to 159), so 40 to 199, which fits a byte. Each channel
        // starts from a different byte of the hash.
        return static_cast<std::uint8_t>(low + (h >> shift) % (200 - low));
    };
    const std::uint8_t back[3] = {channel(0, 40), channel(8, 40), channel(16, 40)};
    const std::uint8_t ring[3] = {255, 182, 39};
    // Derived from the background so the figure stays lighter than it: red is 242 for a background
    // red of 40 and 189 for 199.
    const std::uint8_t body[3] = {static_cast<std::uint8_t>(255 - back[0] / 3),
                                  static_cast<std::uint8_t>(244 - back[1] / 4),
                                  static_cast<std::uint8_t>(224 - back[2] / 4)};
    // Four bytes per pixel, rows without padding. The cast makes the product size_t arithmetic,
    // not int.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(side) * side * 4);
    const float c = side / 2.0f, r = side / 2.0f;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Samples the middle of each pixel, scaled so that the circle has radius 1. For a side
            // of 256, x runs from -0.996 to 0.996, which keeps the drawing symmetric.
            float fx = (x + 0.5f - c) / r, fy = (y + 0.5f - c) / r;
            float d = std::sqrt(fx * fx + fy * fy);
            const std::uint8_t* colour = back;
            // The head, the shoulders (an ellipse cut by the circle), then the ring at the edge.
            float hx = fx, hy = fy + 0.22f;
            bool head = hx * hx + hy * hy < 0.30f * 0.30f;
            float sx = fx / 0.62f, sy = (fy - 0.62f) / 0.42f;
            bool shoulders = sx * sx + sy * sy < 1.0f;
            if (head || shoulders)
                colour = body;
            // Tested last so that the ring covers the shoulders where they meet.
            if (d > 0.90f && d <= 1.0f)
                colour = ring;
            std::uint8_t* p = pixels->data() + (static_cast<std::size_t>(y) * side + x) * 4;
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 255;
        }
    }
    return Sprite::make("offline-picture-" + std::string(userId), side, side, std::move(pixels));
}

} // namespace platform
