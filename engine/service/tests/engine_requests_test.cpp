// Requests of the engine service (evaluation, inspection, misclassified list, checkpoints,
// export and load) and its failure boundary.

#include <gtest/gtest.h>

#include "core/model_container.h"
#include "tests/engine_harness.h"

namespace quorvane {
namespace {

// Sends requests to an engine trained on synthetic digits and checks the replies, which are
// matched to their request by requestId. `request` and `error` build the two sides of an exchange,
// and `trainEpochs` brings the network to a known epoch boundary first. The harness's reply()
// returns the first message of a type, so tests empty the posted list before they repeat a
// request. A pause is often sent just to obtain a snapshot of the current weights. The last tests
// cover failures: which check speaks first, and that a refused message leaves the engine working.
json request(const char* type, int id, json fields = json::object()) {
    json message = {{"type", type}, {"requestId", id}};
    for (auto& [key, value] : fields.items()) message[key] = value;
    return message;
}

json error(int id, const std::string& text) { return {{"type", "error"}, {"requestId", id}, {"message", text}}; }

// An epoch step runs to the end of the current epoch, so from a fresh setup this stops on a
// boundary. smallSetup has 2 epochs; steps past them do nothing.
void trainEpochs(EngineHarness& engine, int epochs) {
    for (int k = 0; k < epochs; ++k) engine.send({{"type", "step"}, {"kind", "epoch"}});
}

TEST(EngineRequests, EvaluationOnEachTargetCountsItsImages) {
    EngineHarness engine;
    engine.start();
    trainEpochs(engine, 1);
    json digits = syntheticDatasetRecord("dessins", 7, 9);
    engine.send({{"type", "userDigits"}, {"images", digits["images"]}, {"labels", digits["labels"]}});
    engine.posted.clear();

    struct Case {
        const char* on;
        int count;
    };
    int id = 1;
    // The counts come from the harness: 200 test images, 100 held out for validation, 7 drawings
    // sent above. An unknown target such as "autre" is evaluated on the test images.
    for (const Case c : {Case{"test", 200}, Case{"validation", 100}, Case{"user", 7}, Case{"autre", 200}}) {
        engine.send(request("evaluate", id, {{"on", c.on}}));
        const json reply = engine.reply("evaluation");
        ASSERT_TRUE(reply.is_object()) << c.on;
        EXPECT_EQ(reply["requestId"], id);
        const json& evaluation = reply["evaluation"];
        EXPECT_EQ(evaluation["count"], c.count) << c.on;
        // Rows are true labels and columns predictions. The whole matrix must add up to the image
        // count, and its diagonal divided by that count must be the accuracy.
        std::int64_t total = 0, diagonal = 0;
        for (int label = 0; label < 10; ++label) {
            for (int predicted = 0; predicted < 10; ++predicted)
                total += evaluation["confusion"][label][predicted].get<std::int64_t>();
            diagonal += evaluation["confusion"][label][label].get<std::int64_t>();
        }
        EXPECT_EQ(total, c.count) << c.on;
        EXPECT_DOUBLE_EQ(evaluation["accuracy"].get<double>(), static_cast<double>(diagonal) / c.count) << c.on;
        // Without this, reply() would return the first evaluation again for the next target.
        engine.posted.clear();
        ++id;
    }
    // The last epoch record's validation score is the "validation" evaluation of the same weights.
    engine.send(request("evaluate", 9, {{"on", "validation"}}));
    // The list was emptied in the loop, so this pause supplies the snapshot read on the next line.
    engine.send({{"type", "pause"}});
    // Exact equality is expected: nothing was trained since the epoch ended, so both losses come
    // from the same weights and images.
    EXPECT_EQ(engine.reply("evaluation")["evaluation"]["loss"], engine.lastSnapshot()["epochs"][0]["valLoss"]);
}

TEST(EngineRequests, UserEvaluationNeedsAtLeastOneDrawing) {
    EngineHarness engine;
    engine.start();
    engine.send(request("evaluate", 4, {{"on", "user"}}));
    // An empty set of drawings must be answered like a set that was never sent, not evaluated to
    // an average over zero images.
    engine.send({{"type", "userDigits"},
                 {"images", uint8Array(std::vector<std::uint8_t>{})},
                 {"labels", uint8Array(std::vector<std::uint8_t>{})}});
    engine.send(request("evaluate", 5, {{"on", "user"}}));
    EXPECT_EQ(engine.posted,
              (std::vector<json>{error(4, "Aucun dessin enregistré"), error(5, "Aucun dessin enregistré")}));
}

TEST(EngineRequests, InspectionOfUnlabelledPixelsBackpropagatesThePrediction) {
    EngineHarness engine;
    engine.start();
    trainEpochs(engine, 1);
    std::vector<float> pixels(784, 0.0f);
    // Row 7, columns 4 to 23: indices 200 to 219 of the 784 pixels.
    for (int column = 4; column < 24; ++column) pixels[7 * 28 + column] = 1.0f;  // a class-2 band
    engine.posted.clear();
    engine.send(
        request("inspect", 3, {{"source", {{"kind", "pixels"}, {"input", float32Array(pixels)}, {"label", nullptr}}}}));
    const json inspection = engine.reply("inspection")["inspection"];
    ASSERT_TRUE(inspection.is_object());
    EXPECT_TRUE(inspection["label"].is_null());
    EXPECT_TRUE(inspection["loss"].is_null());
    const int predicted = inspection["prediction"].get<int>();
    const auto probabilities = readNumbers(inspection["probabilities"], "x");
    const auto outputError = readNumbers(inspection["dz"][1], "x");
    ASSERT_EQ(probabilities.size(), 10u);
    for (int j = 0; j < 10; ++j) {
        // For softmax with cross-entropy the output error is the probability minus the target.
        // With no label the prediction serves as target: a predicted class at 0.3 gets 0.3 - 1 =
        // -0.7, and the other classes keep their probability.
        EXPECT_FLOAT_EQ(outputError[j], static_cast<float>(probabilities[j] - (j == predicted ? 1.0 : 0.0)));
    }
    EXPECT_EQ(numericListLength(inspection["dInput"]), 784u);
    EXPECT_EQ(numericListLength(inspection["saliency"]), 784u);
    EXPECT_EQ(inspection["z"].size(), 2u);

    // With a label, the loss is that label's; inspecting does not move the network.
    engine.send({{"type", "pause"}});
    const json before = engine.lastSnapshot()["params"];
    engine.send(request("inspect", 4, {{"source", {{"kind", "test"}, {"index", 5}}}}));
    // Read from the end of the list because reply("inspection") would return the earlier,
    // unlabelled one.
    const json labelled = engine.posted[engine.posted.size() - 1]["inspection"];
    EXPECT_FALSE(labelled["label"].is_null());
    EXPECT_GT(labelled["loss"].get<double>(), 0);
    engine.send({{"type", "pause"}});
    // Compares the complete parameters before and after, so a gradient applied by the inspection
    // would show.
    EXPECT_EQ(engine.lastSnapshot()["params"], before);
}

TEST(EngineRequests, InspectionRefusesImagesItCannotRead) {
    EngineHarness engine;
    engine.send(request("inspect", 1, {{"source", {{"kind", "test"}, {"index", 0}}}}));
    // Kept aside because start() clears the list; it is put back in front so that the five errors
    // can be compared in one go.
    const json first = engine.posted.at(0);
    engine.start();
    engine.posted.insert(engine.posted.begin(), first);
    // The 200 test images have indices 0 to 199, so 200 is the first one outside; the next request
    // tries the other side with -1.
    engine.send(request("inspect", 2, {{"source", {{"kind", "test"}, {"index", 200}}}}));
    engine.send(request("inspect", 3, {{"source", {{"kind", "train"}, {"index", -1}}}}));
    engine.send(
        request("inspect", 4, {{"source", {{"kind", "pixels"}, {"input", json::array({0.5, 1})}, {"label", 1}}}}));
    // The 784 pixels have the right length, so the label is what fails: 10 lies just outside the
    // classes 0 to 9.
    engine.send(
        request("inspect", 5,
                {{"source", {{"kind", "pixels"}, {"input", float32Array(std::vector<float>(784))}, {"label", 10}}}}));
    EXPECT_EQ(engine.posted,
              (std::vector<json>{error(1, "Aucun réseau"), error(2, "Image introuvable"), error(3, "Image introuvable"),
                                 error(4, "Image invalide"), error(5, "Étiquette invalide")}));
}

TEST(EngineRequests, MisclassifiedListsTestImagesInOrderUpToTheLimit) {
    EngineHarness engine;
    engine.start();  // untrained: most test images are misclassified
    // A limit of zero is a valid request and gets an empty list, not an error.
    engine.send(request("misclassified", 1, {{"limit", 0}}));
    EXPECT_EQ(engine.reply("misclassifiedList"),
              json({{"type", "misclassifiedList"}, {"requestId", 1}, {"items", json::array()}}));
    engine.posted.clear();
    engine.send(request("misclassified", 2, {{"limit", 5}}));
    const json items = engine.reply("misclassifiedList")["items"];
    ASSERT_EQ(items.size(), 5u);
    for (std::size_t k = 0; k < items.size(); ++k) {
        EXPECT_NE(items[k]["label"], items[k]["prediction"]);
        EXPECT_GT(items[k]["confidence"].get<double>(), 0.1);  // the largest of 10 probabilities
        if (k > 0) {
            // Strictly increasing indices show both the order of the test set and that no image is
            // listed twice.
            EXPECT_GT(items[k]["index"].get<int>(), items[k - 1]["index"].get<int>());
        }
    }
}

TEST(EngineRequests, CheckpointsAreTheWeightsAtEachEpochBoundary) {
    EngineHarness engine;
    engine.start();
    engine.send({{"type", "pause"}});
    // Read before any training, so these are the initial weights, which the copy for epoch 0 must
    // hold.
    const json params0 = engine.lastSnapshot()["params"];
    trainEpochs(engine, 2);
    engine.posted.clear();
    engine.send(request("checkpoint", 7, {{"epoch", 0}}));
    // Two epochs leave copies for 0, 1 and 2, so 3 is the first epoch without one.
    engine.send(request("checkpoint", 8, {{"epoch", 3}}));
    ASSERT_EQ(engine.posted.size(), 2u);
    EXPECT_EQ(engine.posted[0]["params"], params0);
    EXPECT_EQ(engine.posted[0]["epoch"], 0);
    EXPECT_EQ(engine.posted[1], error(8, "Pas de copie des poids pour l’epoch 3"));

    engine.posted.clear();
    engine.send(request("checkpoint", 9, {{"epoch", 2}}));
    engine.send({{"type", "pause"}});
    EXPECT_EQ(engine.posted[0]["params"], engine.lastSnapshot()["params"]);  // training is done
}

TEST(EngineRequests, ExportThenLoadRestoresTheNetworkAndItsCheckpoints) {
    EngineHarness engine;
    engine.start();
    trainEpochs(engine, 1);
    engine.send({{"type", "pause"}});
    // The reference for the load below: the weights and epoch records as they stood at the export.
    const json trained = engine.lastSnapshot();
    engine.posted.clear();
    engine.send(request("export", 11, {{"name", "mon modèle"}, {"withCheckpoints", true}}));
    json exported = engine.reply("exported");
    ASSERT_TRUE(exported.is_object());
    const json meta = exported["meta"];
    EXPECT_EQ(meta["name"], "mon modèle");
    EXPECT_EQ(meta["createdAt"], "2025-12-15T12:00:00.123Z");
    EXPECT_EQ(meta["test"]["count"], 200);
    // 1200 training images less the 100 held out for validation.
    EXPECT_EQ(meta["training"]["trainSamples"], 1100);
    EXPECT_EQ(meta["training"]["validationSamples"], 100);
    EXPECT_EQ(meta["training"]["epochs"], trained["epochs"]);
    // The copies of epochs 0 and 1, since one epoch has been trained.
    EXPECT_EQ(meta["checkpoints"].size(), 2u);

    engine.send({{"type", "step"}, {"kind", "batch"}});  // the network moves on after the export
    engine.posted.clear();
    engine.send(request("load", 12, {{"bytes", exported["bytes"]}}));
    ASSERT_EQ(engine.posted.size(), 2u);
    EXPECT_EQ(engine.posted[0]["type"], "snapshot");  // the snapshot comes before the reply
    EXPECT_EQ(engine.posted[1], json({{"type", "loaded"}, {"requestId", 12}, {"meta", meta}}));
    const json loaded = engine.posted[0]["snapshot"];
    EXPECT_EQ(loaded["status"], "done");
    EXPECT_TRUE(loaded["setup"].is_null());
    // Equal to the weights at the export, so the batch trained after it has been undone by the
    // load.
    EXPECT_EQ(loaded["params"], trained["params"]);
    EXPECT_EQ(loaded["checkpointEpochs"], json({0, 1}));
    // A loaded network has no training in progress, so its snapshot has no epoch records; they
    // remain in the file's meta, which the reply returns.
    EXPECT_EQ(loaded["epochs"], json::array());
    EXPECT_EQ(loaded["sizes"], json({784, 8, 10}));

    // No trainer after a load: run and step do nothing; requests use the loaded network.
    engine.posted.clear();
    engine.send({{"type", "run"}, {"mode", "fast"}, {"imagesPerSecond", 5}});
    engine.send({{"type", "step"}, {"kind", "batch"}});
    EXPECT_TRUE(engine.posted.empty());
    engine.send(request("evaluate", 13, {{"on", "test"}}));
    // The same weights on the same test images must give back the evaluation stored in the file.
    EXPECT_EQ(engine.reply("evaluation")["evaluation"], meta["test"]);

    // Exporting the loaded model keeps its training record and scores it again.
    engine.posted.clear();
    // The wall clock counts milliseconds: 60000 moves createdAt from 12:00:00.123 to 12:01:00.123,
    // while the training record must stay as it was.
    engine.environment.wallClock += 60000;
    engine.send(request("export", 14, {{"name", "copie"}, {"withCheckpoints", false}}));
    const json again = engine.reply("exported")["meta"];
    EXPECT_EQ(again["training"], meta["training"]);
    EXPECT_EQ(again["test"], meta["test"]);
    // The loaded network does have copies for epochs 0 and 1; the list is empty because this
    // export asked for none.
    EXPECT_EQ(again["checkpoints"], json::array());
    EXPECT_EQ(again["createdAt"], "2025-12-15T12:01:00.123Z");
}

TEST(EngineRequests, AFileThatDoesNotReadChangesNothing) {
    EngineHarness engine;
    engine.start();
    engine.send({{"type", "run"}, {"mode", "paced"}, {"imagesPerSecond", 5}});
    engine.send(request("load", 3, {{"bytes", uint8Array(std::vector<std::uint8_t>{1, 2, 3})}}));
    // With no bytes field at all, the request gets the same answer as a file that is too short.
    engine.send(request("load", 4));
    // The run posts nothing when it starts, so the two errors are the whole list.
    EXPECT_EQ(engine.posted,
              (std::vector<json>{error(3, "Fichier de modèle tronqué"), error(4, "Fichier de modèle tronqué")}));
    EXPECT_TRUE(engine.environment.timerDue);  // still training
    EXPECT_EQ(engine.service.status(), EngineStatus::Running);
}

TEST(EngineRequests, EachFailureNamesItsCauseInTheOrderOfTheChecks) {
    EngineHarness engine;
    engine.send(request("evaluate", 1, {{"on", "test"}}));
    engine.send(request("misclassified", 2, {{"limit", 3}}));
    engine.send(request("export", 3, {{"name", "x"}, {"withCheckpoints", false}}));
    engine.send(request("setup", 4, {{"setup", smallSetup()}}));
    // With the datasets in place but no setup accepted, evaluation and the misclassified list get
    // past the dataset check and fail on the missing network.
    engine.send(syntheticDatasetsMessage(1200, 200));
    engine.posted.clear();
    engine.send(request("evaluate", 5, {{"on", "test"}}));
    engine.send(request("misclassified", 6, {{"limit", 3}}));
    EXPECT_EQ(engine.posted, (std::vector<json>{error(5, "Aucun réseau"), error(6, "Aucun réseau")}));

    // With neither datasets nor network, evaluation and the misclassified list name the dataset,
    // so that check comes first. Export names the network even though the datasets are missing
    // too.
    EngineHarness empty;
    empty.send(request("evaluate", 1, {{"on", "test"}}));
    empty.send(request("misclassified", 2, {{"limit", 3}}));
    empty.send(request("export", 3, {{"name", "x"}, {"withCheckpoints", false}}));
    empty.send(request("setup", 4, {{"setup", smallSetup()}}));
    EXPECT_EQ(
        empty.posted,
        (std::vector<json>{error(1, "Dataset MNIST pas encore chargé"), error(2, "Dataset MNIST pas encore chargé"),
                           error(3, "Aucun réseau à sauvegarder"), error(4, "Dataset MNIST pas encore chargé")}));
}

TEST(EngineRequests, MalformedMessagesGetAnErrorAndUnknownOnesAreIgnored) {
    EngineHarness engine;
    // An unknown type is passed over even with a requestId; so are a message that is not an object
    // and one without a type.
    engine.send({{"type", "bonjour"}, {"requestId", 1}});
    engine.send(json::array({1, 2}));
    engine.send({{"requestId", 2}});
    EXPECT_TRUE(engine.posted.empty());

    json badLabels = syntheticDatasetsMessage(1200, 200);
    // The number of labels matches the 200 images, so it is the value 10, outside the classes 0 to
    // 9, that makes the dataset invalid.
    badLabels["test"]["labels"] = uint8Array(std::vector<std::uint8_t>(200, 10));
    engine.send(badLabels);
    engine.send({{"type", "datasets"}, {"train", 3}});
    // Saved before start() clears the list, then put back in front to keep the errors in the order
    // they were caused.
    const std::vector<json> datasetErrors = engine.posted;
    engine.start();
    engine.posted.insert(engine.posted.begin(), datasetErrors.begin(), datasetErrors.end());
    // Three copies of the valid setup, each with one fault: an input size that is not the images'
    // 784, an empty batch, and two class fractions where there are ten classes.
    json wrongInput = smallSetup();
    wrongInput["architecture"]["inputSize"] = 100;
    json noBatch = smallSetup();
    noBatch["config"]["batchSize"] = 0;
    json badFractions = smallSetup();
    badFractions["subset"] = {{"classFractions", {1, 1}}};
    engine.send(request("setup", 3, {{"setup", wrongInput}}));
    engine.send(request("setup", 4, {{"setup", noBatch}}));
    engine.send(request("setup", 5, {{"setup", badFractions}}));
    engine.send({{"type", "run"}, {"mode", "paced"}, {"imagesPerSecond", 0}});
    engine.send({{"type", "focus"}, {"focus", "neurone"}});
    // The epoch is echoed as JSON, which is why the expected text has quotes around deux.
    engine.send(request("checkpoint", 6, {{"epoch", "deux"}}));
    engine.service.receive("{pas du json", {});

    const std::vector<json> expected = {
        {{"type", "error"}, {"message", "Dataset invalide"}},
        {{"type", "error"}, {"message", "Dataset invalide"}},
        error(3, "Architecture invalide"),
        error(4, "Configuration d’entraînement invalide"),
        error(5, "Sous-ensemble invalide"),
        {{"type", "error"}, {"message", "Cadence invalide"}},
        {{"type", "error"}, {"message", "Focus invalide"}},
        error(6, "Pas de copie des poids pour l’epoch \"deux\""),
        {{"type", "error"}, {"message", "Message illisible"}},
    };
    std::vector<json> errors;
    for (const json& message : engine.posted) {
        if (message["type"] == "error") errors.push_back(message);
    }
    EXPECT_EQ(errors, expected);
    // The engine still works afterwards, with its first setup.
    engine.send({{"type", "step"}, {"kind", "sample"}});
    // The count goes from 0 to 1: the refused setups neither replaced the training nor advanced
    // it.
    EXPECT_EQ(engine.lastSnapshot()["samplesSeen"], 1);
}

}  // namespace
}  // namespace quorvane
