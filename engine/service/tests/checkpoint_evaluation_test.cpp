// "evaluateCheckpoint": a stored checkpoint scored on the validation or the test images,
// without touching the current network or a running training.

#include <gtest/gtest.h>

#include "core/model_container.h"
#include "tests/engine_harness.h"

namespace quorvane {
namespace {

// The extra fields are copied last, so one named "type" or "requestId" would replace the value set
// here.
json request(const char* type, int id, json fields = json::object()) {
    json message = {{"type", type}, {"requestId", id}};
    for (auto& [key, value] : fields.items()) message[key] = value;
    return message;
}

// The epoch is json and not an int so that a test can also send a value that is not a number.
json scoreRequest(int id, json epoch, const char* on) {
    return request("evaluateCheckpoint", id, {{"epoch", std::move(epoch)}, {"on", on}});
}

json error(int id, const std::string& text) { return {{"type", "error"}, {"requestId", id}, {"message", text}}; }

// The model file of a network carrying exactly the given flat parameters, with no checkpoints.
json modelFileOf(const json& params, const Architecture& arch) {
    // The architecture must be the one the parameters were flattened from, since loadFlat fills
    // this network from them.
    Network network(arch);
    // The second argument is only the failure text, as in readSubset.
    const auto values = readNumbers(params, "x");
    network.loadFlat(std::vector<float>(values.begin(), values.end()));
    ModelHeaderFields fields;
    fields.name = "checkpoint";
    fields.createdAt = "2025-12-15T12:00:00.123Z";
    fields.architecture = arch;
    fields.training = nullptr;
    fields.test = json::object();
    return uint8Array(ModelContainer::write(fields, network, {}));
}

// Checks the checkpoint score against an independent path: the checkpoint's weights are fetched,
// packed into a model file, loaded into a second engine and scored there with the ordinary
// requests.
TEST(CheckpointEvaluation, GivesTheOrdinaryEvaluationOfTheCheckpointsWeightsBitForBit) {
    EngineHarness engine;
    engine.start();
    for (int k = 0; k < 2; ++k) engine.send({{"type", "step"}, {"kind", "epoch"}});
    // A second engine with the same datasets and setup holds the same validation images; a
    // load keeps them, so its ordinary "evaluate" scores the loaded weights on the same sets.
    EngineHarness reference;
    reference.start();
    // Only the hidden sizes are set; this has to match the network the harness trains, or the
    // fetched parameters would not fit.
    Architecture arch;
    arch.hidden = {8};

    int id = 1;
    for (int epoch : {0, 1, 2}) {
        engine.posted.clear();
        engine.send(request("checkpoint", id++, {{"epoch", epoch}}));
        // posted was cleared just before the checkpoint request, so its first entry is that reply.
        reference.send(request("load", id++, {{"bytes", modelFileOf(engine.posted.at(0)["params"], arch)}}));
        for (const char* on : {"validation", "test"}) {
            engine.posted.clear();
            reference.posted.clear();
            engine.send(scoreRequest(id, epoch, on));
            reference.send(request("evaluate", id + 1, {{"on", on}}));
            // The limit is far above the 200 test images, so the list is never cut and can be
            // compared whole.
            reference.send(request("misclassified", id + 2, {{"limit", 10000}}));
            const json reply = engine.posted.at(0);
            EXPECT_EQ(reply["type"], "checkpointEvaluation") << reply.dump();
            EXPECT_EQ(reply["requestId"], id);
            EXPECT_EQ(reply["epoch"], epoch);
            EXPECT_EQ(reply["on"], on);
            // json compares doubles with ==, so equal replies are equal bit for bit.
            EXPECT_EQ(reply["evaluation"], reference.reply("evaluation")["evaluation"]) << epoch << " " << on;
            EXPECT_EQ(reply["evaluation"]["count"], std::string(on) == "test" ? 200 : 100);
            EXPECT_FALSE(reply.contains("items"));

            // On demand, the images behind the cells: for the test set the ordinary list, for
            // the validation set as many as the matrix counts errors.
            engine.posted.clear();
            // The same score asked for again, now with the image list; the evaluation must not
            // differ from the one given without it.
            engine.send(request("evaluateCheckpoint", id + 3, {{"epoch", epoch}, {"on", on}, {"misclassified", true}}));
            const json items = engine.posted.at(0)["items"];
            EXPECT_EQ(engine.posted.at(0)["evaluation"], reply["evaluation"]);
            if (std::string(on) == "test") {
                EXPECT_EQ(items, reference.reply("misclassifiedList")["items"]);
            }
            // Rows are the real digits and columns the predicted ones, so everything off the
            // diagonal is an error. The sum must equal the length of the list.
            std::int64_t errors = 0;
            for (int real = 0; real < 10; ++real) {
                for (int predicted = 0; predicted < 10; ++predicted) {
                    if (real != predicted)
                        errors += reply["evaluation"]["confusion"][real][predicted].get<std::int64_t>();
                }
            }
            EXPECT_EQ(static_cast<std::int64_t>(items.size()), errors) << epoch << " " << on;
            if (epoch == 0) {
                EXPECT_GT(errors, 0);  // untrained weights: the lists are not empty
            }
            // Each pass uses id to id + 3. For epoch 0, ids 1 and 2 go to the checkpoint and the
            // load, 3 to 6 to the validation pass and 7 to 10 to the test pass, so epoch 1 starts
            // at 11.
            id += 4;
        }
    }
    // The end-of-epoch records agree with the checkpoints' validation scores.
    engine.posted.clear();
    engine.send(scoreRequest(50, 2, "validation"));
    engine.send({{"type", "pause"}});
    // The epochs list starts at 0 while checkpoint 0 holds the untrained weights, so entry 1 is
    // the record that goes with checkpoint 2.
    EXPECT_EQ(engine.posted.at(0)["evaluation"]["accuracy"], engine.lastSnapshot()["epochs"][1]["valAccuracy"]);
}

// Guards the kept scores against outliving what they were computed from. Each step asks again for
// epoch 0, the key already scored, after changing the network and then the datasets.
TEST(CheckpointEvaluation, ANewNetworkOrTestSetIsScoredAfresh) {
    EngineHarness engine;
    engine.start();
    engine.send(scoreRequest(1, 0, "test"));
    json otherSeed = smallSetup();
    otherSeed["config"]["seed"] = 7;
    engine.send({{"type", "setup"}, {"setup", otherSeed}});
    engine.posted.clear();
    engine.send(scoreRequest(2, 0, "test"));
    // No training has taken place since the setup, so the current network still equals checkpoint
    // 0 and the ordinary evaluation serves as the expected value.
    engine.send(request("evaluate", 3, {{"on", "test"}}));
    EXPECT_EQ(engine.posted.at(0)["evaluation"], engine.posted.at(1)["evaluation"]);

    // The new test set has 300 images in place of 200, so a reused score would show in its count.
    // The validation images belong to the setup, not to the newest datasets, and must stay at 100.
    engine.send(syntheticDatasetsMessage(1200, 300));
    engine.posted.clear();
    engine.send(scoreRequest(4, 0, "test"));
    engine.send(scoreRequest(5, 0, "validation"));
    EXPECT_EQ(engine.posted.at(0)["evaluation"]["count"], 300);
    EXPECT_EQ(engine.posted.at(1)["evaluation"]["count"], 100);
}

TEST(CheckpointEvaluation, FailsWithAFrenchTextForWhatItCannotScore) {
    EngineHarness engine;
    engine.send(scoreRequest(1, 0, "test"));
    engine.send(syntheticDatasetsMessage(1200, 200));
    engine.send(scoreRequest(2, 0, "test"));
    engine.send({{"type", "setup"}, {"setup", smallSetup()}});
    engine.send({{"type", "step"}, {"kind", "epoch"}});
    // Drops the replies to requests 1 and 2; the second engine at the end of this test checks
    // those two cases.
    engine.posted.clear();
    // One epoch has been trained, so checkpoints 0 and 1 exist and 2 is the first that does not.
    engine.send(scoreRequest(3, 2, "test"));
    engine.send(scoreRequest(4, "deux", "validation"));
    engine.send(scoreRequest(5, 1, "entraînement"));
    engine.send(request("evaluateCheckpoint", 6, {{"epoch", 1}}));

    json noValidation = smallSetup();
    noValidation["validationSize"] = 0;
    engine.send({{"type", "setup"}, {"setup", noValidation}});
    engine.send(scoreRequest(7, 0, "validation"));
    engine.send(request("export", 8, {{"name", "m"}, {"withCheckpoints", true}}));
    // This file comes from a setup with no validation images. Loading it over a setup that has
    // some must not let its network be scored on them, which is what request 10 checks.
    const json bytes = engine.reply("exported")["bytes"];
    engine.send({{"type", "setup"}, {"setup", smallSetup()}});
    engine.send(request("load", 9, {{"bytes", bytes}}));
    engine.send(scoreRequest(10, 0, "validation"));

    // Only errors are collected, in order of arrival. A failed setup, export or load would add an
    // entry of its own and break the comparison below.
    std::vector<json> errors;
    for (const json& message : engine.posted) {
        if (message["type"] == "error") errors.push_back(message);
    }
    EXPECT_EQ(errors, (std::vector<json>{
                          error(3, "Pas de copie des poids pour l’epoch 2"),
                          error(4, "Pas de copie des poids pour l’epoch \"deux\""),
                          error(5, "Jeu d’images à évaluer invalide"),
                          error(6, "Jeu d’images à évaluer invalide"),
                          error(7, "Pas d’images de validation pour ce réseau"),
                          error(10, "Pas d’images de validation pour ce réseau"),
                      }));

    // A fresh engine, asked first with no datasets and then with datasets but no network. The
    // whole posted list is compared, so any additional message fails the test too.
    EngineHarness early;
    early.send(scoreRequest(1, 0, "test"));
    early.send(syntheticDatasetsMessage(1200, 200));
    early.send(scoreRequest(2, 0, "test"));
    EXPECT_EQ(early.posted, (std::vector<json>{error(1, "Dataset MNIST pas encore chargé"),
                                               json({{"type", "ready"}, {"trainCount", 1200}, {"testCount", 200}}),
                                               error(2, "Aucun réseau")}));
}

TEST(CheckpointEvaluation, LeavesARunningTrainingExactlyAsItWouldHaveBeen) {
    // The same fast run twice, the second asked for every checkpoint's scores between ticks;
    // the exported files (weights, checkpoints, curves, timings) must match byte for byte.
    json exported[2];
    // Pass 0 is the plain run and pass 1 the one interrupted by score requests.
    for (int asked = 0; asked < 2; ++asked) {
        EngineHarness engine;
        engine.environment.advancePerRead = 1;  // 5 ms a batch: the run spans many ticks
        engine.start();
        engine.send({{"type", "run"}, {"mode", "fast"}, {"imagesPerSecond", 5}});
        int id = 1, ticks = 0;
        // Ends when fireTimer reports false. The tick cap keeps a run that never finishes from
        // hanging the test; the status check after the loop then fails.
        while (engine.environment.fireTimer(engine.service) && ++ticks < 100000) {
            if (!asked) continue;
            const json snapshot = engine.lastSnapshot();
            // Snapshots are throttled, so a tick may leave none to read the checkpoint list from.
            if (!snapshot.is_object()) continue;
            for (const json& epoch : snapshot["checkpointEpochs"]) {
                engine.send(scoreRequest(id++, epoch, "validation"));
                engine.send(scoreRequest(id++, epoch, "test"));
            }
            engine.posted.clear();
        }
        EXPECT_EQ(engine.service.status(), EngineStatus::Done);
        if (asked) {
            // Makes sure the second pass really asked: each listed checkpoint uses two ids, so
            // more than 10 means at least ten requests were sent.
            EXPECT_GT(id, 10);
        }
        engine.posted.clear();
        engine.send(request("export", 99, {{"name", "run"}, {"withCheckpoints", true}}));
        exported[asked] = engine.reply("exported")["bytes"];
    }
    // Scoring that changed the weights, the order of the images or the recorded curves would show
    // up here as different bytes.
    EXPECT_EQ(exported[0], exported[1]);
}

}  // namespace
}  // namespace quorvane
