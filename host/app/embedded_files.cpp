/*
 * Finds an interface file by exact request path and picks a content type from a path's extension.
 * Both answer with borrowed memory, a pointer into the generated table or a view of a static
 * string, so neither allocates.
 */
#include "embedded_files.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorvane::app {

// Keeps a view, not a copy: the table must outlive this object and the pointers find() returns.
EmbeddedFiles::EmbeddedFiles(std::span<const EmbeddedFile> files) : files_(files) {}

const EmbeddedFile* EmbeddedFiles::find(std::string_view requestPath) const {
    const auto found =
        std::find_if(files_.begin(), files_.end(), [&](const EmbeddedFile& file) { return file.path == requestPath; });
    return found == files_.end() ? nullptr : &*found;
}

std::string_view contentTypeFor(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"},
        {".map", "application/json"},
    }};
    // Only the last segment is searched, so a dot in a folder name does not count: "/v1.2/readme"
    // has no extension and takes the fallback type.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        // Compared with its dot and case-sensitively: "/assets/a.min.js" gives ".js", while ".JS"
        // matches nothing.
        const std::string_view extension = name.substr(dot);
        for (const auto& [known, type] : kTypes) {
            if (extension == known) return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace quorvane::app
