/*
 * Sends web requests through libcurl on a worker thread and brings the answers back through a
 * queue. send files the callback in m_pending under a new id and submits the request; the worker
 * turns it into a Transfer, drives it with the multi interface while onHeader and onBody fill it,
 * and posts a WebResponse. deliver then finds the callback by id and runs it. The mutex covers
 * just the two lists and the flag passed between the threads; the transfers belong to the worker
 * until it is joined.
 */
#include "platform/web/CurlWebClient.h"

#include "platform/web/CurlLibrary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr const char* allowedProtocols = "http,https";

// The loaded library; only reached once curlLibrary() has succeeded (the worker exists only then).
const CurlLibrary& curl() {
    return *curlLibrary().library;
}

// One request on the worker thread. libcurl writes into it from its callbacks.
struct Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::size_t cap = 0;
    std::string body;
    std::string statusLine; // of the latest answer ("HTTP/1.1 404 Not Found")
    // Set when onHeader or onBody stops the transfer for size; finish prefers it to libcurl's own
    // error.
    std::string overCapError;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    // libcurl holds the address of this object, and the destructor frees the handle and the list,
    // so a copy would free them twice.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        // The handle goes before the header list it refers to. It must be out of the multi handle
        // by now; finish, cancel and ~Worker remove it first.
        if (easy)
            curl().easy_cleanup(easy);
        if (headers)
            curl().slist_free_all(headers);
    }
};

std::string_view trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// `prefix` is in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
}

// "HTTP/1.1 302 Found" -> 302; 0 when there is no code.
int statusCodeOf(std::string_view statusLine) {
    std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos)
        return 0;
    int code = 0;
    // Parsing stops at the first non-digit, so "302 Found" gives 302; with no digits code keeps
    // its 0.
    std::from_chars(statusLine.data() + space + 1, statusLine.data() + statusLine.size(), code);
    return code;
}

// "HTTP/1.1 404 Not Found" -> "HTTP 404 Not Found".
std::string statusError(std::string_view statusLine, long status) {
    std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos)
        return "HTTP " + std::to_string(status);
    return "HTTP " + std::string(statusLine.substr(space + 1));
}

std::string capError(std::size_t cap) {
    return "the answer is larger than the limit of " + std::to_string(cap) + " bytes";
}

// Refuses a body whose announced length is over the cap before any of it is read. The bodies of
// redirects are skipped by libcurl, so their length does not count.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::string_view line = trimLineEnd(std::string_view(data, bytes));
    if (line.starts_with("HTTP/")) {
        // Copied, since data belongs to libcurl. After a followed redirect the next status line
        // replaces this one: 302 and then 200 leaves the 200.
        transfer.statusLine = line;
        return bytes;
    }
    if (!startsWithNoCase(line, "content-length:"))
        return bytes;
    // 15 is the length of "content-length:".
    std::string_view value = line.substr(15);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    unsigned long long length = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    int code = statusCodeOf(transfer.statusLine);
    bool redirect = code >= 300 && code < 400;
    // With a cap of 1000, an announced 1001 stops a 200 here but not a 302. A value that doesn't
    // parse passes too, and onBody still counts the bytes.
    if (ec == std::errc() && !redirect && length > transfer.cap) {
        transfer.overCapError = "the answer announces " + std::to_string(length) +
                                " bytes, more than the limit of " + std::to_string(transfer.cap);
        return 0; // a short count stops the transfer
    }
    return bytes;
}

// Stops the transfer as soon as the body passes the cap (an answer without a length, or one that
// sends more than it announced).
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // body never exceeds cap, so the subtraction cannot wrap. With a cap of 1000 and 900 bytes
    // held, 100 more fit and 101 stop the transfer.
    if (bytes > transfer.cap - transfer.body.size()) {
        transfer.overCapError = capError(transfer.cap);
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

bool isHttpUrl(std::string_view url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

// Zero or less gives the fallback: 0 with 5000 gives 5000. As a total timeout, 0 would mean no
// limit to libcurl.
long positiveOr(int value, int fallback) {
    return value > 0 ? value : fallback;
}

} // namespace

// ---- worker ---------------------------------------------------------------------------------
class CurlWebClient::Worker {
  public:
    using Deliver = std::function<void(std::uint64_t, WebResponse)>;

    Worker(CurlWebClientDef def, Deliver deliver)
        : m_def(std::move(def)), m_deliver(std::move(deliver)), m_multi(curl().multi_init()) {
        m_thread = std::thread([this] { run(); });
    }

    // The join comes before the clean-up, so that the worker no longer uses m_transfers or
    // m_multi. Each easy handle leaves the multi handle before m_transfers frees it, and the multi
    // handle goes last. Requests still waiting or running get no answer from the worker.
    ~Worker() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        // Without the wakeup the join could wait out the rest of a poll, up to 1000 ms.
        curl().multi_wakeup(m_multi);
        m_thread.join();
        for (auto& [id, transfer] : m_transfers)
            curl().multi_remove_handle(m_multi, transfer->easy);
        m_transfers.clear();
        curl().multi_cleanup(m_multi);
    }

    // The request waits in m_submitted until run takes it. A wakeup sent while the worker is not
    // polling makes its next poll return at once, so it isn't lost.
    void submit(std::uint64_t id, WebRequestDef def) {
        {
            std::lock_guard lock(m_mutex);
            m_submitted.emplace_back(id, std::move(def));
        }
        curl().multi_wakeup(m_multi);
    }

    void abort(std::uint64_t id) {
        {
            std::lock_guard lock(m_mutex);
            m_aborted.push_back(id);
        }
        curl().multi_wakeup(m_multi);
    }

  private:
    void run() {
        while (true) {
            std::vector<std::pair<std::uint64_t, WebRequestDef>> submitted;
            std::vector<std::uint64_t> aborted;
            {
                // Swapping keeps the lock short: starting and cancelling run without it, so submit
                // and abort don't wait for libcurl.
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                submitted.swap(m_submitted);
                aborted.swap(m_aborted);
            }
            // Starts go before cancels: a request submitted and aborted within one round must be
            // in m_transfers for cancel to find it.
            for (auto& [id, def] : submitted)
                start(id, def);
            for (std::uint64_t id : aborted)
                cancel(id);
            int running = 0;
            curl().multi_perform(m_multi, &running);
            collectFinished();
            // Returns early for libcurl's own timers, socket activity or a wakeup.
            curl().multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    // A failure is answered at once, and the local transfer frees what it holds. On success the
    // map takes ownership; the Transfer stays at the same heap address, which configure has given
    // to libcurl.
    void start(std::uint64_t id, const WebRequestDef& def) {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = id;
        transfer->cap = def.maxBodyBytes;
        transfer->easy = curl().easy_init();
        std::string error = transfer->easy ? configure(*transfer, def) : "libcurl could not start a transfer";
        if (error.empty() && curl().multi_add_handle(m_multi, transfer->easy) != CURLM_OK)
            error = "libcurl could not start a transfer";
        if (!error.empty()) {
            WebResponse response;
            response.error = error;
            response.url = def.url;
            m_deliver(id, std::move(response));
            return;
        }
        m_transfers.emplace(id, std::move(transfer));
    }

    // Returns the error text, or an empty string when the handle is ready to be added.
    std::string configure(Transfer& t, const WebRequestDef& def) {
        CURL* e = t.easy;
        curl().easy_setopt(e, CURLOPT_URL, def.url.c_str());
        curl().easy_setopt(e, CURLOPT_PRIVATE, &t);
        // Keeps libcurl from using signals for timeouts, which don't suit a program with several
        // threads.
        curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, positiveOr(def.connectTimeoutMs, 5000));
        curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, positiveOr(def.totalTimeoutMs, 15000));
        curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, allowedProtocols);
        curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols);
        curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, def.maxRedirects > 0 ? 1L : 0L);
        // A negative count becomes 0, since libcurl reads -1 as no limit. With 0 a 302 is itself
        // the answer.
        curl().easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, def.maxRedirects)));
        curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl().easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl().easy_setopt(e, CURLOPT_USERAGENT, m_def.userAgent.c_str());
        if (!m_def.noProxy.empty())
            curl().easy_setopt(e, CURLOPT_NOPROXY, m_def.noProxy.c_str());
        // The names are matched exactly, so "post" is refused. GET needs no option, being
        // libcurl's default.
        if (def.method == "POST") {
            curl().easy_setopt(e, CURLOPT_POST, 1L);
            // The size must be set before COPYPOSTFIELDS, which copies that many bytes; without it
            // the copy would end at the first zero byte. A copy is needed because def does not
            // live as long as the transfer.
            curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(def.body.size()));
            curl().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, def.body.c_str());
            std::string type =
                def.contentType.empty() ? "application/x-www-form-urlencoded" : def.contentType;
            t.headers = curl().slist_append(t.headers, ("Content-Type: " + type).c_str());
        } else if (def.method != "GET") {
            return "unsupported method \"" + def.method + "\" (GET or POST)";
        }
        for (const std::string& header : def.headers)
            t.headers = curl().slist_append(t.headers, header.c_str());
        // libcurl does not copy the list, so t keeps it until the handle is gone.
        if (t.headers)
            curl().easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
        return {};
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl().multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // The private pointer set in configure leads back to the Transfer. finish gets copies
            // of the id and the result, since removing the handle invalidates message.
            Transfer* transfer = nullptr;
            curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            if (transfer)
                finish(transfer->id, message->data.result);
        }
    }

    void finish(std::uint64_t id, CURLcode code) {
        auto it = m_transfers.find(id);
        if (it == m_transfers.end())
            return;
        Transfer& t = *it->second;
        WebResponse response;
        long status = 0;
        curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        char* url = nullptr;
        curl().easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
        response.status = static_cast<int>(status);
        response.url = url ? url : "";
        // The size error comes first: stopping in a callback also makes libcurl report a write
        // error, which would say less. A status such as 404 counts as an error too, but keeps its
        // body.
        if (!t.overCapError.empty())
            response.error = t.overCapError;
        else if (code != CURLE_OK)
            response.error = t.errorBuffer[0] ? t.errorBuffer : curl().easy_strerror(code);
        else if (status >= 400)
            response.error = statusError(t.statusLine, status);
        // A body cut off at the cap is dropped; after other failures, what has arrived is passed
        // on.
        if (t.overCapError.empty())
            response.body = std::move(t.body);
        curl().multi_remove_handle(m_multi, t.easy);
        m_transfers.erase(it);
        m_deliver(id, std::move(response));
    }

    // The requester is gone: stop the transfer; the main thread drops the answer.
    void cancel(std::uint64_t id) {
        // The transfer may have finished, or failed to start, before the abort arrived; its answer
        // has then gone out already.
        auto it = m_transfers.find(id);
        if (it == m_transfers.end())
            return;
        curl().multi_remove_handle(m_multi, it->second->easy);
        m_transfers.erase(it);
        // An answer goes out even now, so that deliver removes the entry from m_pending.
        WebResponse response;
        response.error = "cancelled";
        m_deliver(id, std::move(response));
    }

    CurlWebClientDef m_def;
    Deliver m_deliver;
    CURLM* m_multi = nullptr;
    // Guards m_submitted, m_aborted and m_stopping.
    std::mutex m_mutex;
    std::vector<std::pair<std::uint64_t, WebRequestDef>> m_submitted;
    std::vector<std::uint64_t> m_aborted;
    bool m_stopping = false;
    // Used by the worker thread alone until ~Worker has joined it, so it needs no lock.
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> m_transfers;
    std::thread m_thread;
};

// ---- client ---------------------------------------------------------------------------------
CurlWebClient::CurlWebClient(Engine& engine, CurlWebClientDef def) : m_def(std::move(def)), m_queue(engine) {}

// libcurl is loaded and set up, and the worker started, on the first request: a run that never asks
// the web anything (most of them) pays neither the memory nor the thread. Null when libcurl cannot
// be loaded; the requests then fail with the reason.
CurlWebClient::Worker* CurlWebClient::worker() {
    if (!m_worker && curlLibrary().library) {
        m_worker = std::make_shared<Worker>(m_def, [this](std::uint64_t id, WebResponse response) {
            m_queue.post(
                [this, id, response = std::move(response)]() mutable { deliver(id, std::move(response)); });
        });
    }
    return m_worker.get();
}

CurlWebClient::~CurlWebClient() {
    // Joins the worker first: after this nothing posts to the queue.
    m_worker.reset();
}

PendingCall CurlWebClient::send(WebRequestDef def, WebCallback done) {
    std::uint64_t id = m_nextId++;
    bool isHttp = isHttpUrl(def.url);
    Worker* transport = isHttp ? worker() : nullptr;
    // Taken after worker(), which may just have created m_worker. Being weak, it lets the call
    // outlive the worker: its abort then does nothing.
    std::weak_ptr<Worker> weak = m_worker;
    auto [call, state] = PendingCall::make([weak, id] {
        if (auto worker = weak.lock())
            worker->abort(id);
    });
    // Entered before submit, so the answer finds its entry however soon it comes.
    m_pending.emplace(id, Pending{state, std::move(done)});
    if (transport) {
        transport->submit(id, std::move(def));
    } else {
        WebResponse response;
        response.error = isHttp ? curlLibrary().error : "not an http:// or https:// address";
        response.url = def.url;
        m_queue.post(
            [this, id, response = std::move(response)]() mutable { deliver(id, std::move(response)); });
    }
    // call names a structured binding, which a plain return would copy instead of move.
    return std::move(call);
}

void CurlWebClient::deliver(std::uint64_t id, WebResponse response) {
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // The entry is taken out first because done may call send and so change m_pending. A second
    // answer for the same id finds nothing. complete() is called even without a callback, and done
    // runs only if it returns true.
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    if (pending.state->complete() && pending.done)
        pending.done(response);
}

} // namespace platform
