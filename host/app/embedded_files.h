// The interface's built files, compiled into the executable by the embedding generator
// (embed/embed_files.cpp) and looked up by request path.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvane::app {

struct EmbeddedFile {
    std::string_view path;  // request path, starting with "/" ("/assets/index-1a2b.js")
    std::span<const std::uint8_t> bytes;
};

// An index over one generated table. Lookups are exact: a request path that is not in
// the table (including "/", "..", query strings) finds nothing.
class EmbeddedFiles {
  public:
    explicit EmbeddedFiles(std::span<const EmbeddedFile> files);

    const EmbeddedFile* find(std::string_view requestPath) const;
    std::span<const EmbeddedFile> all() const { return files_; }

  private:
    std::span<const EmbeddedFile> files_;
};

// The content type a file is served with, chosen by its extension. The web view refuses
// module scripts, workers, style sheets and WebAssembly served with any other type.
std::string_view contentTypeFor(std::string_view path);

}  // namespace quorvane::app
