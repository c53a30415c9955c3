/*
 * Checks that the application context is built from a table of files and a bridge script, and that
 * building throws when the start page or the script is missing. A second test looks inside the
 * real embedded script for the bridge's name and its endpoint.
 */
#include "app_context.h"

#include "app_config.h"

#include <gtest/gtest.h>

namespace quorvane::test {
std::span<const quorvane::app::EmbeddedFile> fixtureFiles();
}

using quorvane::app::buildAppContext;

TEST(AppContext, IsBuiltFromTheEmbeddedInterfaceAndRefusesOneWithoutItsStartPage) {
    const auto files = quorvane::test::fixtureFiles();
    const auto context = buildAppContext(files, "/* bridge */");
    EXPECT_NE(context.files.find("/index.html"), nullptr);
    EXPECT_FALSE(context.commands.empty());

    const auto withoutStartPage = files.subspan(0, 4);  // sorted: index.html is last
    // Guards the cut above: if the fixture's files change, this stops the test before the next
    // check misleads.
    ASSERT_EQ(withoutStartPage.back().path, "/icon.svg");
    EXPECT_THROW(buildAppContext(withoutStartPage, "/* bridge */"), std::runtime_error);
    EXPECT_THROW(buildAppContext(files, ""), std::runtime_error);
}

TEST(AppContext, TheEmbeddedBridgeScriptDefinesTheBridgeForThePage) {
    const std::string_view script = quorvane::app::bridgeScript();
    // The quotes are part of the search, so the name must appear as a whole string literal.
    EXPECT_NE(script.find("'__QUORVANE_BRIDGE__'"), std::string_view::npos);
    // Appended: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O2.
    EXPECT_NE(script.find(std::string("'").append(quorvane::app::bridgeEndpoint()).append("'")),
              std::string_view::npos);
}
