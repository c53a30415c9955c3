/*
 * Runs the import and export actions of the command line in-process, through runCommandLineAction,
 * on model files in a scratch folder. The fixture's run() hands over the words, a callback that
 * yields the data folder and two string streams, then returns status, output and error text
 * together. A missing status means that the words named no action and the window should start; 0,
 * 1 and 2 stand for success, failure and wrong usage. The callback also lets a test check that an
 * action did not ask for the data folder.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../../export/onnx_export.h"
#include "app_config.h"
#include "model_fixture.h"

namespace quorvane::app {
namespace {

using testing::modelFile;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

class CommandLine : public ::testing::Test {
  protected:
    ScratchFolder folder{"command-line"};
    // Only a path: the fixture does not create the folder, so its absence after a run shows that
    // the action did not create it either.
    std::filesystem::path dataDir() const { return folder.path() / "Quorvane-donnees"; }
    std::filesystem::path file(const char* name) const { return folder.path() / name; }

    Outcome run(std::vector<std::string> words, bool dataDirAllowed = true) {
        // The views point into `words`, which is taken by value and so lives until the action has
        // returned.
        std::vector<std::string_view> arguments(words.begin(), words.end());
        std::ostringstream out, err;
        const auto folderOf = [&]() {
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
            // must return a path. The action carries on with the folder while the test is already
            // marked as failed.
            EXPECT_TRUE(dataDirAllowed) << "this action must not touch the data folder";
            return dataDir();
        };
        const std::optional<int> status = runCommandLineAction(arguments, folderOf, out, err);
        return {status, out.str(), err.str()};
    }
};

TEST_F(CommandLine, ArgumentsThatNameNoActionStartTheWindow) {
    EXPECT_EQ(run({}).status, std::nullopt);
    EXPECT_EQ(run({"--automation", "--chosen-folder=/tmp"}).status, std::nullopt);
    EXPECT_EQ(run({"/some/folder"}).status, std::nullopt);
}

TEST_F(CommandLine, ExportOnnxWritesTheGraphOfTheModelFileWithoutTheDataFolder) {
    const std::vector<std::uint8_t> model = modelFile("Réseau");
    writeBytes(file("réseau.qvmodel"), model);

    const Outcome outcome = run({"--export-onnx", file("réseau.qvmodel"), file("réseau.onnx")}, false);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    // The command may add nothing of its own: its file must equal a direct conversion of the same
    // bytes with the same version.
    EXPECT_EQ(readBytes(file("réseau.onnx")), exporting::onnxFromModel(model, kVersion));
    EXPECT_FALSE(std::filesystem::exists(dataDir()));
}

TEST_F(CommandLine, FailuresEndWithStatusOneAndTheirFrenchReasonOnStandardError) {
    writeBytes(file("tronqué.qvmodel"), {1, 2, 3});
    writeBytes(file("tanh.qvmodel"), modelFile("Tanh", "tanh"));
    writeBytes(file("bon.qvmodel"), modelFile("Bon"));
    const struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"--export-onnx", file("absent.qvmodel"), file("x.onnx")},
         "Quorvane : exportation ONNX impossible : lecture : No such file or directory\n"},
        {{"--export-onnx", file("tronqué.qvmodel"), file("x.onnx")},
         "Quorvane : exportation ONNX impossible : conteneur tronqué\n"},
        {{"--export-onnx", file("tanh.qvmodel"), file("x.onnx")},
         "Quorvane : exportation ONNX impossible : activation inconnue : tanh\n"},
        // The output's folder is not created.
        {{"--export-onnx", file("bon.qvmodel"), file("absent/x.onnx")},
         "Quorvane : exportation ONNX impossible : No such file or directory\n"},
        {{"--import-model", file("tronqué.qvmodel")}, "Quorvane : importation impossible : conteneur tronqué\n"},
        {{"--export-model", "../bon", file("x.qvmodel")},
         "Quorvane : exportation impossible : identifiant de modèle invalide\n"},
    };
    for (const auto& test : cases) {
        const Outcome outcome = run(test.words);
        EXPECT_EQ(outcome.status, 1) << test.words[1];
        EXPECT_EQ(outcome.err, test.err);
        EXPECT_EQ(outcome.out, "");
    }
    // Refused exports must not leave an empty or partial output behind, and neither the refused
    // import nor the bad id may create the models folder.
    EXPECT_FALSE(std::filesystem::exists(file("x.onnx")));
    EXPECT_FALSE(std::filesystem::exists(file("x.qvmodel")));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "models"));
}

TEST_F(CommandLine, WrongOperandCountsGiveTheUsageAndStatusTwo) {
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--export-onnx", "a.qvmodel"}, {"--import-model"}, {"--export-model", "id", "a", "b"}}) {
        // The operand count has to be judged before the data folder is asked for, hence `false`.
        const Outcome outcome = run(words, false);
        EXPECT_EQ(outcome.status, 2) << words[0];
        // Only the start of the usage text is pinned, wherever it stands in the error output.
        EXPECT_NE(outcome.err.find("usage :\n  quorvane --export-onnx <modèle.qvmodel> <sortie.onnx>\n"),
                  std::string::npos)
            << outcome.err;
    }
}

TEST_F(CommandLine, ImportThenExportGivesBackTheSameFileUnderANewId) {
    const std::vector<std::uint8_t> model = modelFile("Partagé");
    writeBytes(file("partagé.qvmodel"), model);

    const Outcome imported = run({"--import-model", file("partagé.qvmodel")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The id ends with a form of the model's name: "Partagé" gives "partag", without the accented
    // letter. ASSERT stops the test here because the id is cut out of this text next.
    ASSERT_TRUE(imported.out.ends_with("-partag\n")) << imported.out;
    const std::string id = imported.out.substr(0, imported.out.size() - 1);
    EXPECT_EQ(readBytes(dataDir() / "models" / (id + ".qvmodel")), model);

    const Outcome exported = run({"--export-model", id, file("copie.qvmodel")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(readBytes(file("copie.qvmodel")), model);

    // A second import of the same file never replaces the first.
    const Outcome again = run({"--import-model", file("partagé.qvmodel")});
    ASSERT_EQ(again.status, 0);
    EXPECT_NE(again.out, imported.out);
    // A default-constructed iterator marks the end. Exactly two entries means that the second
    // import got a file of its own and that no temporary file stayed in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dataDir() / "models"), {}), 2);
}

}  // namespace
}  // namespace quorvane::app
