/*
 * Runs the update check. check_for_updates marks the state as checking, then fetch_update makes
 * one libcurl GET, either on a started thread or inline when the address is refused.
 * handle_update_response then applies the outcome through apply_update_result under the state's
 * write lock and asks for a repaint. fetch_update holds the easy handle and header list in
 * unique_ptrs with libcurl deleters, so every return frees them, and it gathers the body into a
 * capped BodySink.
 */
#include "update/update_check.hpp"

#include "common/curl_library.hpp"
#include "common/threads.hpp"
#include "common/utf8.hpp"
#include "profiles/settings.hpp"
#include "trelmar_version.hpp"
#include "update/update_data.hpp"

namespace trelmar {

namespace {

bool starts_with_lower(std::string_view text, std::string_view lower_prefix) {
    if (text.size() < lower_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}

struct BodySink {
    std::string body;
    std::size_t cap = 0;
    bool over_cap = false;
};

// cap minus size cannot underflow, since data is appended only when it fits; with cap 1024, body
// 1000 and a 30-byte chunk, 30 > 24, so the chunk is refused.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    if (n > sink->cap - sink->body.size()) {
        sink->over_cap = true;
        return 0;  // makes libcurl end the transfer with a write error
    }
    sink->body.append(data, n);
    return n;
}

// The cleanup functions are reached through the loaded CurlLibrary, so each deleter keeps a
// pointer to it.
struct EasyDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* h) const { curl->easy_cleanup(h); }
};
struct SlistDeleter {
    const CurlLibrary* curl;
    void operator()(curl_slist* l) const { curl->slist_free_all(l); }
};

}  // namespace

bool is_https_url(std::string_view url) {
    if (!starts_with_lower(url, "https://")) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    std::string_view authority = url.substr(8);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return !authority.empty() && authority.front() != ':';
}

// An unset or empty variable, or an empty `get`, leaves the built-in address.
UpdateEndpoint update_endpoint_from(const std::function<std::optional<std::string>(const char*)>& get) {
    UpdateEndpoint endpoint;
    if (get) {
        if (auto url = get(kUpdateUrlVariable); url && !url->empty()) endpoint.url = std::move(*url);
    }
    return endpoint;
}

UpdateEndpoint process_update_endpoint() { return update_endpoint_from(Environment::process().get); }

UpdateResult fetch_update(const UpdateEndpoint& endpoint) {
    if (!is_https_url(endpoint.url))
        return HttpFailure{"refusing the update address: only an absolute https address is asked"};
    const Expected<CurlLibrary>& library = curl_library();
    if (!library) return HttpFailure{library.error()};
    const CurlLibrary& curl = *library;
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter{&curl});
    if (!easy) return HttpFailure{"cannot create an HTTP request"};
    CURL* h = easy.get();

    std::unique_ptr<curl_slist, SlistDeleter> headers(curl.slist_append(nullptr, "Accept: */*"), SlistDeleter{&curl});
    if (!headers) return HttpFailure{"cannot create an HTTP request"};
    BodySink sink;
    sink.cap = endpoint.body_cap;
    // Zero-filled, so the test below can tell whether libcurl wrote any text.
    char error_text[CURL_ERROR_SIZE] = {};
    const long timeout_ms = static_cast<long>(endpoint.timeout.count());

    CURLcode rc = CURLE_OK;
    // Stops at the first option that fails; rc keeps that error and the remaining options are
    // skipped.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl.easy_setopt(h, option, value);
    };
    set(CURLOPT_URL, endpoint.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!endpoint.ca_file.empty()) set(CURLOPT_CAINFO, endpoint.ca_file.c_str());
    set(CURLOPT_TIMEOUT_MS, timeout_ms);
    set(CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    // No signals: the transfer runs on a thread of its own.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_WRITEFUNCTION, write_body);
    set(CURLOPT_WRITEDATA, &sink);
    set(CURLOPT_ERRORBUFFER, error_text);
    if (rc != CURLE_OK) return HttpFailure{curl.easy_strerror(rc)};

    rc = curl.easy_perform(h);
    long status = 0;
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Once a status was received, an over-cap body yields a response flagged over the cap with an
    // empty body. With status 0, the write error ends up in the failure branch below.
    if (sink.over_cap && status != 0) return HttpResponse{status, {}, true};
    if (rc != CURLE_OK) return HttpFailure{error_text[0] != '\0' ? error_text : curl.easy_strerror(rc)};
    return HttpResponse{status, std::move(sink.body), false};
}

// The checks run in this order: transport failure, status other than 200, over-cap or non-UTF-8
// body, parse failure, then version.
void apply_update_result(UpdateState& state, const UpdateResult& result) {
    state.checking = false;
    if (const auto* failure = std::get_if<HttpFailure>(&result)) {
        state.message = "Network error: " + failure->text;
        return;
    }
    const auto& response = std::get<HttpResponse>(result);
    if (response.status != 200) {
        state.message = "Server returned " + std::to_string(response.status);
        return;
    }
    if (response.body_over_cap || !is_valid_utf8(response.body)) {
        state.message = "Invalid response";
        return;
    }
    auto data = parse_update_data(response.body);
    if (!data) {
        // A refusal can quote the answer, which may be of any length.
        state.message = cut_text("Failed to parse update info: " + data.error());
        return;
    }
    // Exact string comparison: any version that differs counts as an available update.
    if (data->version == kProgramVersion) {
        state.message = "You are up to date!";
        return;
    }
    state.info = std::move(*data);
    state.update_available = true;
}

void handle_update_response(UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint, UpdateResult result) {
    state->write([&](UpdateState& s) { apply_update_result(s, result); });
    // The repaint is requested only after write has returned.
    if (repaint) repaint->request();
}

void check_for_updates(UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint, const UpdateEndpoint& endpoint,
                       const ThreadStarter& starter) {
    state->write([](UpdateState& s) {
        s.checking = true;
        s.message.reset();
    });
    // For a refused address, fetch_update returns its refusal without any network use, so the
    // message is already set when this returns.
    if (!is_https_url(endpoint.url)) {
        handle_update_response(std::move(state), std::move(repaint), fetch_update(endpoint));
        return;
    }
    // The thread gets handles of its own; a refused start drops them unused
    // and this thread ends the check with the reason.
    const auto started = starter(
        "UpdateCheck", [state, repaint, endpoint] { handle_update_response(state, repaint, fetch_update(endpoint)); });
    // A thread that could not be started ends the check here with the starter's error text.
    if (!started) handle_update_response(std::move(state), std::move(repaint), HttpFailure{started.error()});
}

void check_for_updates(UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint) {
    check_for_updates(std::move(state), std::move(repaint), process_update_endpoint(), start_detached);
}

}  // namespace trelmar
