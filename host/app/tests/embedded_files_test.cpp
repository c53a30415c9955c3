/*
 * Checks the files built into the program against their originals on disk, then how they are
 * looked up and labelled. The fixture's file table goes into EmbeddedFiles, whose all() lists the
 * entries and whose find() returns the entry for a request path or null. contentTypeFor is tested
 * separately, since it works on the path alone.
 */
#include "embedded_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorvane::test {
// Declared by hand, so the namespace and signature must match the definition it is linked with.
std::span<const quorvane::app::EmbeddedFile> fixtureFiles();
}

using quorvane::app::contentTypeFor;
using quorvane::app::EmbeddedFiles;

namespace {

std::string fixtureBytes(const std::string& relative) {
    // Binary mode keeps line endings and zero bytes as they are. A file that cannot be opened
    // reads as an empty string.
    std::ifstream in(std::filesystem::path(QUORVANE_FIXTURE_DIST) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string bytesOf(const quorvane::app::EmbeddedFile& file) {
    // The explicit length matters: building from the pointer alone would stop at the first zero
    // byte.
    return std::string(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
}

}  // namespace

TEST(EmbeddedFiles, TheGeneratorEmbedsEveryVisibleFileWholeUnderItsRequestPath) {
    const EmbeddedFiles files(quorvane::test::fixtureFiles());

    std::vector<std::string> paths;
    for (const auto& file : files.all()) paths.emplace_back(file.path);
    // The order is part of the check and follows byte values: "engine-Cd34" comes before
    // "engine.worker" because '-' (0x2D) sorts before '.' (0x2E).
    EXPECT_EQ(paths, (std::vector<std::string>{"/assets/empty.css", "/assets/engine-Cd34.wasm",
                                               "/assets/engine.worker-Ab12.js", "/icon.svg", "/index.html"}));

    for (const auto& file : files.all()) {
        // The leading slash must go: joined to the fixture folder, "/index.html" would count as an
        // absolute path and replace the folder.
        EXPECT_EQ(bytesOf(file), fixtureBytes(std::string(file.path.substr(1)))) << file.path;
    }
    // Binary content with a zero byte survives, and an empty file stays empty.
    EXPECT_EQ(files.find("/assets/engine-Cd34.wasm")->bytes.size(), 8u);
    // An empty file must still be found; it is an entry of size 0, not a null result.
    EXPECT_EQ(files.find("/assets/empty.css")->bytes.size(), 0u);
}

TEST(EmbeddedFiles, OnlyExactRequestPathsAreFound) {
    const EmbeddedFiles files(quorvane::test::fixtureFiles());
    EXPECT_NE(files.find("/index.html"), nullptr);
    // Near misses: nothing is normalised, so a query string, a dot segment, different case or a
    // missing slash does not match, and a folder does not stand for its index page.
    for (const char* path : {"/", "", "index.html", "/index.html?x=1", "/assets/../index.html", "/INDEX.HTML",
                             "/.not-served", "/assets/"}) {
        EXPECT_EQ(files.find(path), nullptr) << path;
    }
}

TEST(EmbeddedFiles, EachKindOfFileGetsTheContentTypeTheWebViewRequires) {
    // The last extension of the last path segment decides: "index-Xy9.js.map" is JSON rather than
    // script, and the dot in "/assets.js/file" belongs to a folder, so that path gets the fallback
    // type.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-Xy9.js", "text/javascript; charset=utf-8"},
        {"/assets/engine.worker-Ab12.js", "text/javascript; charset=utf-8"},
        {"/assets/chunk.mjs", "text/javascript; charset=utf-8"},
        {"/assets/index-Xy9.css", "text/css; charset=utf-8"},
        {"/assets/engine-Cd34.wasm", "application/wasm"},
        {"/icon.svg", "image/svg+xml"},
        {"/assets/logo-Ef56.png", "image/png"},
        {"/favicon.ico", "image/x-icon"},
        {"/manifest.json", "application/json"},
        {"/assets/font.woff2", "font/woff2"},
        {"/assets/font.woff", "font/woff"},
        {"/licences.txt", "text/plain; charset=utf-8"},
        {"/assets/index-Xy9.js.map", "application/json"},
        {"/no-extension", "application/octet-stream"},
        {"/assets.js/file", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(contentTypeFor(path), type) << path;
}
