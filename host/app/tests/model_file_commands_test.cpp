// The bridge commands that carry model files in and out through the window's file dialog, with
// the dialog replaced by an answer the test gives.
#include <gtest/gtest.h>

#include "../../export/onnx_export.h"
#include "../../storage/model_store.h"
#include "app_config.h"
#include "command_table.h"
#include "model_fixture.h"

namespace quorvane::app {
namespace {

using nlohmann::json;
using testing::modelFile;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

class ModelFileCommands : public ::testing::Test {
  protected:
    ScratchFolder folder{"model-files"};
    const std::vector<CommandSpec> commands = hostCommands();
    // Collects the dialog requests of a whole test in order, so its size also tells how often a
    // dialog was opened.
    std::vector<FileChoice> asked;
    // What the simulated dialog returns; left empty, it acts as a cancelled dialog.
    std::optional<std::filesystem::path> answer;

    std::filesystem::path dataDir() const { return folder.path() / "donnees"; }

    // Saves straight through the storage layer, without a bridge command, and returns the new id.
    // The fixed default time keeps the stored models independent of the clock.
    std::string store(const std::string& name, std::uint64_t time = 1712345678901) {
        return storage::saveModelAt(dataDir(), modelFile(name), time);
    }

    // Sends one command through the same two steps as a real call, prepareCall and then run(). The
    // argument bytes are only pointed to, which holds because `arguments` outlives both steps.
    // Passing false for `withWindow` supplies an empty chooser.
    CommandOutcome call(std::string_view command, const std::string& arguments, bool withWindow = true) {
        const ChannelSink ignore = [](std::uint32_t, std::uint64_t, const json*) {};
        FileChooser chooser = [this](const FileChoice& choice) {
            asked.push_back(choice);
            return answer;
        };
        auto prepared = prepareCall(
            commands, {command, {reinterpret_cast<const std::uint8_t*>(arguments.data()), arguments.size()}, false},
            dataDir(), ignore, {}, withWindow ? chooser : FileChooser{});
        // If preparation refused the call, std::get throws and the test fails here, so every
        // outcome returned comes from a command that ran.
        return std::get<PreparedCall>(prepared).run();
    }

    static std::string failureOf(const CommandOutcome& outcome) {
        const auto* failure = std::get_if<CommandFailure>(&outcome);
        // The placeholder makes an unexpected success show up as a readable mismatch in the
        // comparison.
        return failure ? failure->text : "(no failure)";
    }
};

TEST_F(ModelFileCommands, ExportOffersTheModelsNameAndWritesTheStoredFileWhereTheLearnerChose) {
    const std::string id = store("Mon réseau : v2");
    answer = folder.path() / "ailleurs.qvmodel";

    EXPECT_EQ(std::get<json>(call("model_export", R"({"id":")" + id + R"("})")), json(answer->string()));
    EXPECT_EQ(readBytes(*answer), modelFile("Mon réseau : v2"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileChoice::Kind::Save);
    // The colon, which Windows does not allow in file names, becomes a hyphen in the suggestion,
    // while spaces and accents stay. The name inside the exported file is unchanged, as the byte
    // comparison above shows.
    EXPECT_EQ(asked[0].suggestedName, "Mon réseau - v2.qvmodel");
    EXPECT_EQ(asked[0].pattern, "*.qvmodel");
}

TEST_F(ModelFileCommands, OnnxExportOffersTheNameWithItsExtensionAndWritesTheGraph) {
    const std::string id = store("Chiffres");
    answer = folder.path() / "chiffres.onnx";

    EXPECT_EQ(std::get<json>(call("model_export_onnx", R"({"id":")" + id + R"("})")), json(answer->string()));
    // The model is rebuilt from the same name, so the expected graph is computed from the same
    // bytes as the stored file.
    EXPECT_EQ(readBytes(*answer), exporting::onnxFromModel(modelFile("Chiffres"), kVersion));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].suggestedName, "Chiffres.onnx");
    EXPECT_EQ(asked[0].pattern, "*.onnx");
}

TEST_F(ModelFileCommands, ImportStoresTheChosenFileUnderANewIdBesideAModelOfTheSameName) {
    // The existing model carries a time 60000 ms, one minute, ahead of the clock. The import
    // therefore meets a model of the same name that is newer than itself and must still get an id
    // of its own.
    const std::string existing = store("Partagé", storage::millisecondsNow() + 60000);
    answer = folder.path() / "reçu.qvmodel";
    writeBytes(*answer, modelFile("Partagé"));

    const json id = std::get<json>(call("model_import", "{}"));
    ASSERT_TRUE(id.is_string());
    EXPECT_NE(id, json(existing));
    EXPECT_TRUE(id.get<std::string>().ends_with("-partag"));
    EXPECT_EQ(readBytes(dataDir() / "models" / (id.get<std::string>() + ".qvmodel")), modelFile("Partagé"));
    // Both files hold the same bytes, so it is the differing ids together with these two reads
    // that show nothing was replaced.
    EXPECT_EQ(readBytes(dataDir() / "models" / (existing + ".qvmodel")), modelFile("Partagé"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, FileChoice::Kind::Open);
}

TEST_F(ModelFileCommands, ACancelledDialogWritesNothingAndAnswersNull) {
    const std::string id = store("Annulé");
    answer.reset();
    for (const char* command : {"model_export", "model_export_onnx"}) {
        EXPECT_EQ(std::get<json>(call(command, R"({"id":")" + id + R"("})")), json(nullptr)) << command;
    }
    EXPECT_EQ(std::get<json>(call("model_import", "{}")), json(nullptr));
    // One dialog for each of the three calls: the nulls come from the cancelled choice, not from a
    // refusal beforehand.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);  // the data folder
}

TEST_F(ModelFileCommands, RefusalsComeBeforeAnyDialog) {
    // Written directly into the models folder rather than through store(), so that the files have
    // plain, known ids and can hold content the commands must refuse.
    writeBytes(dataDir() / "models" / "tanh.qvmodel", modelFile("Tanh", "tanh"));
    std::vector<std::uint8_t> damaged = modelFile("Abîmé");
    // One byte short: the header still announces the full payload, so the sizes no longer agree.
    damaged.pop_back();
    writeBytes(dataDir() / "models" / "abime.qvmodel", damaged);
    // A usable answer is set on purpose: if a dialog were opened after all, the request would be
    // recorded and an export could create this file.
    answer = folder.path() / "jamais";

    const struct {
        const char* command;
        const char* arguments;
        std::string failure;
    } cases[] = {
        {"model_export", R"({"id":"../x"})", "identifiant de modèle invalide"},
        {"model_export", R"({"id":"abime"})", "taille des paramètres incohérente avec les métadonnées"},
        {"model_export_onnx", R"({"id":"absent"})", "lecture : No such file or directory"},
        {"model_export_onnx", R"({"id":"tanh"})", "activation inconnue : tanh"},
    };
    for (const auto& test : cases) EXPECT_EQ(failureOf(call(test.command, test.arguments)), test.failure);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(std::filesystem::exists(*answer));

    // Without a chooser the import has nobody to ask, so it must fail with a reason instead of
    // answering null as a cancelled dialog does.
    EXPECT_EQ(failureOf(call("model_import", "{}", false)), "aucune fenêtre pour choisir un fichier");
}

}  // namespace
}  // namespace quorvane::app
