/*
 * Sends HTTP requests with libcurl and hands the answer back whole or piece by piece. Send sets up
 * an easy handle per call and drives it through a multi handle, which lets a stop request from
 * another thread wake it. During the transfer libcurl calls OnHeader and OnBody, which share one
 * Transfer with Send and pass the head, then the body pieces, to the caller's sinks. GetToFile
 * builds on Send: its head sink turns down an answer that is no success, its body sink writes to
 * disk, and both note why they stopped, since Send reports such a stop as a cancellation.
 */
#include "Core/Common/HttpClient.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace vc::core::common {

namespace {

bool SameName(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for a negative char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::mutex extraAuthoritiesMutex;
std::filesystem::path extraAuthorities;

// Returns a copy, so a transfer is not affected when another thread sets a new path meanwhile.
std::filesystem::path ExtraAuthorities() {
    std::lock_guard lock(extraAuthoritiesMutex);
    return extraAuthorities;
}

// Scheme and host of an address, for messages: the path and query may carry what a log must not.
std::string HostOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    // Searching from behind "://" keeps the scheme's own slashes from ending the text.
    const std::size_t end = url.find_first_of("/?#", start);
    return url.substr(0, end == std::string::npos ? url.size() : end);
}

struct EasyDeleter {
    void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const noexcept { curl_multi_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};

// State of one transfer, on Send's stack; libcurl hands its address back to the callbacks as
// `user`. The sinks are borrowed from Send's caller.
struct Transfer {
    CURL* Easy = nullptr;
    HttpResponse Response;
    const HttpClient::BodySink* Sink = nullptr;
    const HttpClient::HeadSink* Head = nullptr;
    bool HeadDelivered = false;
    // Tells a stop wanted by a sink from a real write failure, as libcurl reports both with the
    // same code.
    bool SinkStopped = false;
};

// Hands the final answer's status and headers to the head sink once; false when it stops.
bool DeliverHead(Transfer& t) {
    if (t.HeadDelivered || !t.Head || !*t.Head) return true;
    // Set before the call, so that the later call from Send does not deliver the head a second
    // time.
    t.HeadDelivered = true;
    long status = 0;
    curl_easy_getinfo(t.Easy, CURLINFO_RESPONSE_CODE, &status);
    t.Response.Status = static_cast<int>(status);
    return (*t.Head)(t.Response);
}

// libcurl passes on no body of a redirect it follows, so the first piece belongs to the final
// answer and is the moment to deliver the head. Without a body sink the pieces collect in
// Response.Body.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!DeliverHead(t)) {
        t.SinkStopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (t.Sink && *t.Sink) {
        if (!(*t.Sink)(std::string_view(data, n))) {
            t.SinkStopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        t.Response.Body.append(data, n);
    }
    return n;
}

// Called for one header line at a time, the status line and the closing blank line included; the
// blank one has no colon and is skipped.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        t.Response.Headers.clear();  // a new answer after a redirect or a 100
        return n;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    };
    t.Response.Headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    return n;
}

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(HttpClientOptions options) : options_(std::move(options)) {
        // The global setup must run once per process; call_once also makes a second thread wait
        // until it is done.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    // Blocks until the transfer ends. An answer with an error status such as 404 is returned
    // normally; exceptions stand for a stop, a timeout or a failed transfer.
    HttpResponse Send(const HttpRequest& request, std::stop_token stop, const BodySink& sink,
                      const HeadSink& head) override {
        if (stop.stop_requested()) throw OperationCanceledError();
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
        if (!easy || !multi) throw HttpError("No se pudo preparar la petición HTTP.");

        Transfer transfer;
        transfer.Easy = easy.get();
        transfer.Sink = &sink;
        transfer.Head = &head;
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_URL, request.Url.c_str());
        // Also limits redirects, so that a server cannot lead the request to another scheme such
        // as file.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        // Keeps libcurl from using signals for its timeouts, which does not work well with several
        // threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
        if (const std::filesystem::path extra = ExtraAuthorities(); !extra.empty()) {
            // The file replaces the built-in bundle; the store's folder keeps the system's authorities.
            char* folder = nullptr;
            // No folder has been set on this handle yet, so this reads libcurl's built-in default,
            // which may be null.
            curl_easy_getinfo(h, CURLINFO_CAPATH, &folder);
            const std::string systemFolder = folder ? folder : "/etc/ssl/certs";
            curl_easy_setopt(h, CURLOPT_CAINFO, extra.c_str());
            curl_easy_setopt(h, CURLOPT_CAPATH, systemFolder.c_str());
        }
        if (options_.ConnectTimeout.count() > 0)
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.ConnectTimeout.count()));
        // The request's own limit wins over the client's, even when it is zero, and zero or less
        // sets no limit. It covers the whole transfer, body included.
        const auto timeout = request.Timeout.value_or(options_.RequestTimeout);
        if (timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));

        if (request.Method == "GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else {
            // Replaces just the method word: a PUT, for example, is sent the way a POST is, with
            // its body.
            if (request.Method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            // libcurl keeps this pointer without copying, so request.Body must stay unchanged
            // until the transfer ends. The explicit size lets the body hold zero bytes.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
        }

        std::vector<HttpHeader> headers = options_.DefaultHeaders;
        for (const HttpHeader& header : request.Headers) {
            // A request header displaces a default of the same name in any letter case; if the
            // request repeats a name, its last value wins.
            std::erase_if(headers, [&](const HttpHeader& h2) { return SameName(h2.Name, header.Name); });
            headers.push_back(header);
        }
        std::unique_ptr<curl_slist, ListDeleter> list;
        for (const HttpHeader& header : headers) {
            const std::string line = header.Name + ": " + header.Value;
            curl_slist* next = curl_slist_append(list.get(), line.c_str());
            if (!next) throw HttpError("No se pudo preparar la petición HTTP.");
            // Appending to a list that is not empty returns the same head, so reset without
            // release first would free the list just extended. On failure the old list is still
            // owned and gets freed.
            list.release();
            list.reset(next);
        }
        // Without this libcurl waits for a 100-continue before sending a large body.
        curl_slist* expect = curl_slist_append(list.get(), "Expect:");
        // A failure here costs just the wait, so the request goes on.
        if (expect) {
            list.release();
            list.reset(expect);
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

        curl_multi_add_handle(multi.get(), h);
        std::atomic<bool> cancelled{false};
        // Runs on the thread that asks for the stop, or at once if that has already happened;
        // curl_multi_wakeup may be called from another thread. Declared after `multi`, it is
        // destroyed first and waits for a running callback, so the handle is still alive for it.
        std::stop_callback wake(stop, [&] {
            cancelled = true;
            curl_multi_wakeup(multi.get());
        });
        CURLcode result = CURLE_OK;
        for (;;) {
            int running = 0;
            const CURLMcode code = curl_multi_perform(multi.get(), &running);
            if (code != CURLM_OK) {
                curl_multi_remove_handle(multi.get(), h);
                throw HttpError(fmt::format("Error HTTP con {}: {}", HostOf(request.Url), curl_multi_strerror(code)));
            }
            // The multi handle holds one transfer, so zero running means it has ended, well or
            // badly; its message tells which.
            if (running == 0) {
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                    if (msg->msg == CURLMSG_DONE) result = msg->data.result;
                break;
            }
            if (cancelled) break;
            // Sleeps until there is network activity, a timer, a wakeup or one second has passed.
            // A wakeup sent just before the call is not lost: the poll then returns at once.
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
            if (cancelled) break;
        }
        curl_multi_remove_handle(multi.get(), h);
        // Comes before the look at `result`, because a stopped sink leaves a write error there
        // that would otherwise be reported as an HTTP failure.
        if (cancelled || transfer.SinkStopped) throw OperationCanceledError();
        if (result == CURLE_OPERATION_TIMEDOUT)
            throw HttpTimeoutError(fmt::format("Sin respuesta de {} en {} s.", HostOf(request.Url),
                                               static_cast<double>(timeout.count()) / 1000.0));
        if (result != CURLE_OK)
            throw HttpError(fmt::format("Error HTTP con {}: {}", HostOf(request.Url), curl_easy_strerror(result)));
        // An answer without a body did not reach OnBody, so its head is delivered here; otherwise
        // this does nothing.
        if (!DeliverHead(transfer)) throw OperationCanceledError();
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        transfer.Response.Status = static_cast<int>(status);
        return std::move(transfer.Response);
    }

private:
    HttpClientOptions options_;
};

}  // namespace

// With repeated headers the first one in order of arrival is returned.
std::optional<std::string> HttpResponse::Header(std::string_view name) const {
    for (const HttpHeader& header : Headers)
        if (SameName(header.Name, name)) return header.Value;
    return std::nullopt;
}

// Takes effect for requests sent afterwards. A new path replaces the earlier one, and an empty
// path goes back to the system's authorities alone.
void TrustAlsoAuthorities(std::filesystem::path pemFile) {
    std::lock_guard lock(extraAuthoritiesMutex);
    extraAuthorities = std::move(pemFile);
}

HttpResponse HttpClient::Get(std::string url, std::stop_token stop) {
    HttpRequest request;
    request.Url = std::move(url);
    return Send(request, std::move(stop));
}

HttpResponse HttpClient::PostJson(std::string url, std::string json, std::stop_token stop) {
    HttpRequest request;
    request.Method = "POST";
    request.Url = std::move(url);
    request.Body = std::move(json);
    request.Headers.push_back({"Content-Type", "application/json; charset=utf-8"});
    return Send(request, std::move(stop));
}

namespace {

// An open file descriptor, closed once.
class OwnedFile {
public:
    explicit OwnedFile(int fd) noexcept : fd_(fd) {}
    ~OwnedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    int Get() const noexcept { return fd_; }
    // Leaves -1 behind, so the destructor does not close a descriptor that the caller now handles.
    int Release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& path, int error) {
    throw Error(fmt::format("No se pudo {} \"{}\": {}", what, path.string(), std::strerror(error)));
}

}  // namespace

// Opens the file, emptying an existing one, before the request goes out; when an exception ends
// the download, what was written so far stays on disk. Returns the number of bytes written.
std::int64_t HttpClient::GetToFile(std::string url, const std::filesystem::path& target,
                                   const DownloadProgress& progress, std::stop_token stop) {
    // O_NOFOLLOW makes the open fail when the target itself is a symbolic link; mode 0600 counts
    // only for a newly created file.
    OwnedFile file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.Get() < 0) ThrowFileError("crear el fichero", target, errno);
    std::int64_t total = 0;
    std::int64_t done = 0;
    std::optional<int> refusedStatus;
    HttpRequest request;
    request.Url = std::move(url);
    const HeadSink head = [&](const HttpResponse& answer) {
        if (!answer.IsSuccess()) {
            // Noted for the handler below; returning false ends the transfer before any of the
            // error page reaches the file.
            refusedStatus = answer.Status;
            return false;
        }
        if (const auto length = answer.Header("Content-Length")) {
            try {
                // A total of 0 tells `progress` that the size is unknown: the header is missing,
                // unreadable or negative.
                total = std::max<std::int64_t>(0, std::stoll(*length));
            } catch (const std::exception&) {
                total = 0;
            }
        }
        return true;
    };
    std::optional<int> writeError;
    const BodySink body = [&](std::string_view piece) {
        if (stop.stop_requested()) return false;
        while (!piece.empty()) {
            // write may take less than asked: of 16 KB it may accept 10, and the loop then offers
            // the other 6. An interrupted call is repeated.
            const ssize_t n = ::write(file.Get(), piece.data(), piece.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                // Saved at once, since later calls may change errno before Send returns.
                writeError = errno;
                return false;
            }
            piece.remove_prefix(static_cast<std::size_t>(n));
            done += n;
        }
        if (progress) progress(done, total);
        return true;
    };
    try {
        // `stop` is copied, not moved, because the body sink still reads it.
        Send(request, stop, body, head);
    } catch (const OperationCanceledError&) {
        // A noted status or write error is the real reason for the stop; with neither, the
        // caller's cancellation passes through.
        if (refusedStatus)
            throw HttpError(fmt::format("{} respondió con el estado {}.", HostOf(request.Url), *refusedStatus));
        if (writeError) ThrowFileError("escribir en", target, *writeError);
        throw;
    }
    // Closed by hand because some file systems report a failed write only here, and the destructor
    // could not pass that on.
    if (::close(file.Release()) != 0) ThrowFileError("escribir en", target, errno);
    return done;
}

std::shared_ptr<HttpClient> MakeHttpClient(HttpClientOptions options) {
    return std::make_shared<CurlHttpClient>(std::move(options));
}

}  // namespace vc::core::common
