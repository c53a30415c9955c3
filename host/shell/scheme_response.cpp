/*
 * Builds the answers given to the web view and sends them. A command's outcome becomes a Response
 * through responseFor, and plain messages through textResponse; in both, the body is a GBytes that
 * owns its storage. Sending drops the Response's reference to that body, so each Response must be
 * finished exactly once, even though copying the struct is possible.
 */
#include "shell/scheme_response.h"

#include <utility>
#include <variant>

namespace quorvane::shell {

using app::CommandOutcome;

GBytes* bytesOf(std::string text) {
    // The GBytes points into this string's buffer without copying it, so the string lives on the
    // heap until the last reference goes and the callback deletes it. The pointer is taken after
    // the move, since a short text may sit inside the string object itself.
    auto* owned = new std::string(std::move(text));
    return g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

GBytes* bytesOf(app::Bytes bytes) {
    auto* owned = new app::Bytes(std::move(bytes));
    return g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<app::Bytes*>(data); }, owned);
}

Response textResponse(int status, std::string text) {
    return {status, "text/plain; charset=utf-8", bytesOf(std::move(text)), std::nullopt, true};
}

void finish(WebKitURISchemeRequest* request, Response response) {
    // The stream takes its own reference to the bytes, so dropping the Response's one at the end
    // does not pull the body from under WebKit.
    GInputStream* stream = g_memory_input_stream_new_from_bytes(response.body);
    const gsize length = g_bytes_get_size(response.body);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(reply, response.contentType.c_str());

    // Setting the headers replaces the content type given above, so it goes in here too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", response.contentType.c_str());
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    if (response.policy) soup_message_headers_replace(headers, "Content-Security-Policy", response.policy->c_str());
    if (response.noStore) soup_message_headers_replace(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers

    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(response.body);
}

Response responseFor(CommandOutcome outcome) {
    if (auto* failure = std::get_if<app::CommandFailure>(&outcome)) {
        return textResponse(500, std::move(failure->text));
    }
    if (auto* bytes = std::get_if<app::Bytes>(&outcome)) {
        return {200, "application/octet-stream", bytesOf(std::move(*bytes)), std::nullopt, true};
    }
    // Only JSON is left once the two cases above have returned. The replace handler turns invalid
    // UTF-8 in a string into U+FFFD, where the default would throw; a null value becomes the four
    // characters null, not an empty body.
    const std::string json =
        std::get<nlohmann::json>(outcome).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return {200, "application/json; charset=utf-8", bytesOf(json), std::nullopt, true};
}

}  // namespace quorvane::shell
