// libFuzzer entry for the bridge's argument preparation: whatever the page posts to whichever
// command, prepareCall answers a prepared call or the bridge's own French text without
// throwing, and no channel it opens is ended twice.
// The prepared call is not run: the commands touch the disk.
//
// Input: one byte choosing the command (one past the table is an unknown name), one byte
// whose low bit marks a raw body, then the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>

#include "command_dispatcher.h"
#include "command_table.h"

namespace {

const std::vector<quorvane::app::CommandSpec>& table() {
    static const std::vector<quorvane::app::CommandSpec> commands = quorvane::app::hostCommands();
    return commands;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t choice = data[0] % (table().size() + 1);
    const std::string_view command = choice < table().size() ? table()[choice].name : "commande_inconnue";
    const bool binary = (data[1] & 1) != 0;

    std::map<std::uint32_t, int> ends;
    const quorvane::app::ChannelSink sink = [&ends](std::uint32_t id, std::uint64_t, const nlohmann::json* message) {
        if (message == nullptr) ++ends[id];
    };
    {
        auto outcome = quorvane::app::prepareCall(table(), {command, std::span(data + 2, size - 2), binary},
                                                  "/nonexistent-quorvane-data", sink);
    }
    for (const auto& [id, count] : ends) {
        if (count != 1) std::abort();
    }
    return 0;
}
