#include "Core/Macro/MacroCalendarFeed.h"

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Core/Common/HttpDownloads.h"
#include "Core/Common/Text.h"
#include "Core/Macro/MacroCalendar.h"

namespace vc::core::macro {

namespace {

using common::AppLog;
using common::Text;

std::shared_ptr<common::HttpClient> SharedClient() {
    static const std::shared_ptr<common::HttpClient> client = common::MakeHttpClient(
        {.ConnectTimeout = std::chrono::seconds(20),
         .RequestTimeout = std::chrono::seconds(20),
         .DefaultHeaders = {{"User-Agent", std::string(MacroCalendarFeed::UserAgent)},
                            {"Accept", std::string(MacroCalendarFeed::Accept)}}});
    return client;
}

std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "error desconocido";
    }
}

}  // namespace

MacroCalendarFeed::MacroCalendarFeed(MacroCalendarFeedOptions options) : options_(std::move(options)) {
    if (!options_.Client) options_.Client = SharedClient();
    keptFile_ = options_.KeptFile.empty() ? common::DataFolder::File(KeptFileName) : options_.KeptFile;
}

std::string MacroCalendarFeed::UrlAt(std::string_view address) {
    std::string_view a = Text::Trim(address);
    if (a.empty())
        throw common::ArgumentError(
            "no hay dirección del calendario macro: falta \"macro_calendar_server\" en las preferencias");
    while (a.ends_with('/')) a.remove_suffix(1);
    constexpr std::string_view Scheme = "https://";
    if (a.size() <= Scheme.size() || !Text::EqualsIgnoreCase(a.substr(0, Scheme.size()), Scheme))
        throw common::ArgumentError("la dirección del calendario macro debe empezar por https:// y nombrar un servidor");
    for (const char c : a)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            throw common::ArgumentError("la dirección del calendario macro contiene espacios o caracteres de control");
    return std::string(a) + std::string(Path);
}

std::vector<MacroEvent> MacroCalendarFeed::Read(std::string_view body) const {
    return options_.Zone ? MacroCalendar::Parse(body, *options_.Zone) : MacroCalendar::Parse(body);
}

std::vector<MacroEvent> MacroCalendarFeed::Download(std::stop_token stop) {
    common::HttpDownloads::ThrowIfOffline();
    if (stop.stop_requested()) throw common::OperationCanceledError();
    common::HttpRequest request;
    request.Url = UrlAt(options_.Address ? options_.Address() : std::string());
    request.Headers = {{"User-Agent", std::string(UserAgent)}, {"Accept", std::string(Accept)}};
    request.Timeout = options_.Timeout;
    const std::string body = common::HttpDownloads::ReadText(*options_.Client, request, MaxBodyBytes, stop);
    std::vector<MacroEvent> events = Read(body);
    try {
        common::AtomicFile::WriteText(keptFile_, body);
    } catch (...) {
        AppLog::Warning("No se pudo guardar el calendario macro descargado", std::current_exception());
    }
    return events;
}

std::optional<std::vector<MacroEvent>> MacroCalendarFeed::ReadKept() const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(keptFile_, ec)) return std::nullopt;
    try {
        return Read(common::AtomicFile::ReadText(keptFile_));
    } catch (...) {
        const std::string why = ErrorText(std::current_exception());
        try {
            const auto aside = common::AtomicFile::KeepCorruptAside(keptFile_);
            AppLog::Warning(fmt::format("El calendario macro guardado no se pudo leer ({}); apartado como {}", why,
                                        aside.filename().string()));
        } catch (...) {
            AppLog::Warning(fmt::format("El calendario macro guardado no se pudo leer ({})", why),
                            std::current_exception());
        }
        return std::nullopt;
    }
}

}  // namespace vc::core::macro
