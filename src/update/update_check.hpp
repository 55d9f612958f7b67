#pragma once
// The software-update check: one HTTPS GET of the update endpoint on a
// thread of its own, whose outcome lands in the shared UpdateState.
//
// The request is always GET with the single header "Accept: */*", no body,
// TLS peer and host verification on (nothing turns them off), redirects not
// followed, the answer's body capped. Only an absolute https address is ever
// asked; any other endpoint ends the check at once and nothing is sent.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/expected.hpp"
#include "common/repaint_signal.hpp"
#include "common/threads.hpp"
#include "update/update_state.hpp"

namespace trelmar {

// The program's own version, compared byte for byte with the answer's, is
// kProgramVersion of trelmar_version.hpp: the project version, written once.

inline constexpr std::string_view kDefaultUpdateUrl = "https://updates.dravelon.example/update";
// Replaces the built-in address when set and not empty.
inline constexpr const char* kUpdateUrlVariable = "TRELMAR_UPDATE_URL";

// Where and how the check asks; one value, so tests hand in a local server.
struct UpdateEndpoint {
    std::string url = std::string(kDefaultUpdateUrl);
    std::string ca_file;  // PEM trust anchors; empty: the system's CA store
    std::chrono::milliseconds timeout{30'000};
    std::size_t body_cap = 1024 * 1024;  // bytes; a longer answer is refused
};

// The endpoint the program uses: the built-in one, its address replaced by
// `get(kUpdateUrlVariable)` when that gives a non-empty text.
UpdateEndpoint update_endpoint_from(const std::function<std::optional<std::string>(const char*)>& get);
// The same, read from the process environment.
UpdateEndpoint process_update_endpoint();

// True for an absolute https address with a host (scheme in any case), no
// blanks and no control characters.
bool is_https_url(std::string_view url);

// What the HTTP exchange gave: a response, or no response with the client's
// error text (connection, name resolution, TLS, time-out, refused address).
struct HttpResponse {
    long status = 0;
    std::string body;
    bool body_over_cap = false;  // the body was longer than the endpoint's cap
};
struct HttpFailure {
    std::string text;
};
using UpdateResult = std::variant<HttpResponse, HttpFailure>;

// Performs the exchange on the calling thread (blocks up to the time-out).
UpdateResult fetch_update(const UpdateEndpoint& endpoint);

// The completion's decision: clears `checking` and records the outcome.
// "Network error: {}", "Server returned {}", "Invalid response" (not UTF-8 or
// over the cap), "Failed to parse update info: {}", "You are up to date!"
// (info and update_available untouched), or a new `info` with
// `update_available` set for any other version, older ones included.
void apply_update_result(UpdateState& state, const UpdateResult& result);

// The completion handler: apply_update_result under the write lock, then a
// request for a new frame once the lock is released. Owns both handles.
void handle_update_response(UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint, UpdateResult result);

// Marks a check as running and starts it on an "UpdateCheck" thread from
// `starter`; returns at once and never fails:
// every failure arrives later (or, for a refused address or a thread that
// could not be started, already on return) as the state's `message`.
void check_for_updates(UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint, const UpdateEndpoint& endpoint,
                       const ThreadStarter& starter);
// The program's check: the process's endpoint on a detached thread.
void check_for_updates(UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint);

// Starts a check: check_for_updates, or a stand-in of a test.
using UpdateCheckStarter = std::function<void(UpdateStateHandle, std::shared_ptr<RepaintSignal>)>;

}  // namespace trelmar
