#pragma once
// The program's HTTP client: downloads and posts over HTTP and HTTPS (TLS peers verified against
// the system's trust store). Calls block the calling thread, so they belong on worker threads; one
// client is safe to share between threads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/Errors.h"

namespace vc::core::common {

struct HttpHeader {
    std::string Name;
    std::string Value;

    bool operator==(const HttpHeader&) const = default;
};

struct HttpRequest {
    std::string Method = "GET";
    std::string Url;
    std::vector<HttpHeader> Headers;  // after the client's default headers, replacing those of equal name
    std::string Body;
    std::optional<std::chrono::milliseconds> Timeout;  // the whole exchange; the client's when absent
};

struct HttpResponse {
    int Status = 0;
    std::vector<HttpHeader> Headers;
    std::string Body;  // empty when the body went to a sink

    bool IsSuccess() const noexcept { return Status >= 200 && Status <= 299; }
    // The first header of that name, compared without letter case.
    std::optional<std::string> Header(std::string_view name) const;
};

// The exchange failed before a whole answer arrived: no connection, a refused certificate, a
// broken transfer. The message says why, in Spanish.
class HttpError : public Error {
public:
    using Error::Error;
};

// No whole answer within the time-out.
class HttpTimeoutError : public HttpError {
public:
    using HttpError::HttpError;
};

struct HttpClientOptions {
    std::chrono::milliseconds ConnectTimeout{0};  // 0: the library's default
    std::chrono::milliseconds RequestTimeout{0};  // 0: none
    std::vector<HttpHeader> DefaultHeaders;
};

class HttpClient {
public:
    // Receives the body piece by piece; false stops the transfer (an OperationCanceledError).
    using BodySink = std::function<bool(std::string_view piece)>;
    // Receives the status and headers of the final answer once, before its first body piece (or
    // after the transfer when there is no body); false stops the transfer (an
    // OperationCanceledError).
    using HeadSink = std::function<bool(const HttpResponse& head)>;
    // Bytes written so far and the announced total (0 when the answer gave no Content-Length).
    using DownloadProgress = std::function<void(std::int64_t done, std::int64_t total)>;

    virtual ~HttpClient() = default;

    // Any status is an answer; an HttpError (HttpTimeoutError on time-out) when there is none. A
    // stop requested on `stop` ends the exchange at once with an OperationCanceledError. With a
    // sink the body goes there instead of into the response.
    virtual HttpResponse Send(const HttpRequest& request, std::stop_token stop = {},
                              const BodySink& sink = nullptr, const HeadSink& head = nullptr) = 0;

    HttpResponse Get(std::string url, std::stop_token stop = {});
    // The body with "Content-Type: application/json; charset=utf-8".
    HttpResponse PostJson(std::string url, std::string json, std::stop_token stop = {});
    // A GET whose body is streamed into `target` (created or truncated, owner-only access), with
    // `progress` called after each piece written. A status other than 2xx is an HttpError; so is a
    // body cut short. A stop ends it with an OperationCanceledError; a file that cannot be
    // written raises an Error. The target is left as it is on every failure: the caller decides.
    // Returns the bytes written.
    std::int64_t GetToFile(std::string url, const std::filesystem::path& target,
                           const DownloadProgress& progress = nullptr, std::stop_token stop = {});

protected:
    HttpClient() = default;
};

// Trusts the certificate authorities of a PEM file besides the system's store, for every client's
// next exchange (tests add the throw-away authority of their loopback servers). Checks stay on.
void TrustAlsoAuthorities(std::filesystem::path pemFile);

// The client on libcurl: redirects followed over HTTP and HTTPS only, no other protocol.
std::shared_ptr<HttpClient> MakeHttpClient(HttpClientOptions options = {});

}  // namespace vc::core::common
