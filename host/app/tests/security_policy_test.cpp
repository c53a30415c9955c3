/*
 * Pins the Content-Security-Policy text that belongs to each embedded path. policyFor returns the
 * document's policy, one of the worker policies, or nothing for files that carry none. Since these
 * strings decide what the page and its workers may load and contact, a change to a policy has to
 * be repeated here deliberately.
 */
#include "security_policy.h"

#include <gtest/gtest.h>

using namespace quorvane::app;

TEST(SecurityPolicy, TheDocumentMayReachOnlyTheCommandBridge) {
    EXPECT_EQ(documentPolicy(),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
              "worker-src 'self' blob:; connect-src quorvane://localhost/ipc/; object-src 'none'; base-uri 'none'; "
              "frame-ancestors 'none'");
}

// Looks for fragments rather than the whole text. The semicolons inside the searched text matter:
// they show that no further source follows in that directive. The quotes matter too, because
// 'wasm-unsafe-eval' does not contain 'unsafe-eval' with its opening quote.
TEST(SecurityPolicy, TheWorkerMayCompileWebAssemblyAndFetchOnlyTheInterfaceAssets) {
    const std::string policy = workerPolicy();
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos);
    EXPECT_NE(policy.find("connect-src quorvane://localhost/assets/;"), std::string::npos);
    // WebAssembly compilation only: evaluating strings as code stays forbidden.
    EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos);
    // Rules out any http or https source; the application's own scheme does not contain these
    // letters.
    EXPECT_EQ(policy.find("http"), std::string::npos);
}

TEST(SecurityPolicy, OnlyTheDocumentAndTheWorkerScriptsCarryAPolicy) {
    EXPECT_EQ(policyFor("/index.html"), documentPolicy());
    EXPECT_EQ(policyFor("/assets/engine.worker-Ab12.js"), workerPolicy());
    for (const char* path : {"/assets/linkPainter.worker-Ef56.js", "/assets/foregroundPainter.worker-Mn34.js",
                             "/assets/mnistDecoder.worker-Gh78.js", "/assets/inflate.worker-Ij90.js"}) {
        // With no connect-src, connections fall back to default-src 'none', so these workers
        // cannot fetch anything.
        EXPECT_EQ(policyFor(path), "default-src 'none'; script-src 'self'; object-src 'none'; base-uri 'none'") << path;
    }
    // This worker does need to fetch, and is allowed the path of a single bridge command.
    EXPECT_EQ(policyFor("/assets/fetchBytes.worker-Kl12.js"),
              "default-src 'none'; script-src 'self'; connect-src quorvane://localhost/ipc/mnist_read; "
              "object-src 'none'; base-uri 'none'");
    // Near misses: a worker script must lie directly in /assets/, have a known name and end in
    // .js, so subfolders, source maps and unknown workers get no policy.
    for (const char* path :
         {"/assets/index-Xy9.js", "/assets/index-Xy9.css", "/icon.svg", "/assets/engine-Cd34.wasm",
          "/engine.worker-Ab12.js", "/assets/sub/engine.worker-Ab12.js", "/assets/engine.worker-Ab12.js.map",
          "/assets/sub/linkPainter.worker-Ef56.js", "/assets/other.worker-Ef56.js", "/assets/mnistDecoder-Gh78.js"}) {
        EXPECT_EQ(policyFor(path), std::nullopt) << path;
    }
}
