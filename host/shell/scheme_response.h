// Answers to the web view's requests on the application's own scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "app/command_dispatcher.h"

namespace quorvane::shell {

// One answer to the web view: status, type, body and the headers that go with them.
struct Response {
    int status = 200;
    std::string contentType;
    GBytes* body = nullptr;  // owned until finish()
    std::optional<std::string> policy;
    bool noStore = false;
};

GBytes* bytesOf(std::string text);
GBytes* bytesOf(app::Bytes bytes);

// A text/plain answer; failures travel this way so the page can read their text.
Response textResponse(int status, std::string text);

// JSON (null for "nothing") or raw bytes on success, the failure text with status 500.
Response responseFor(app::CommandOutcome outcome);

// Sends the answer and releases its body.
void finish(WebKitURISchemeRequest* request, Response response);

}  // namespace quorvane::shell
