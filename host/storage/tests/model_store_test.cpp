/*
 * Checks how model containers are validated, given an id, and saved, listed, loaded and deleted as
 * files named after that id in the "models" folder. A container is a 4-byte header length, a JSON
 * header and a payload whose size the header states. Saving validates before it writes, and
 * loading validates again, so damage on disk is caught later. Most failures are compared as exact
 * text through storageFailure, which gives "(no failure)" when nothing is thrown. A time passed in
 * by the test makes the ids predictable.
 */
#include <gtest/gtest.h>

#include <memory>

#include "commands.h"
#include "model_store.h"
#include "test_support.h"
#include "tests/model_file_checks.h"

namespace quorvane::storage {
namespace {

using testing::Bytes;
using testing::namedModel;
using testing::ScratchDir;
using testing::storageFailure;

// A fixed time in milliseconds, used in place of the clock. It becomes the front of each id, so
// kTime + 1 gives ids that start with 1712345678902.
constexpr std::uint64_t kTime = 1712345678901;

// Builds a minimal header and merges the extra fields into it; an extra field with the same key
// replaces the default. payloadBytes is taken as given, so the caller must build the container
// with the same payload size.
nlohmann::json header(std::size_t payloadBytes, const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json value{{"format", "quorvane-model"}, {"version", 1}, {"payloadBytes", payloadBytes}};
    value.update(extra);
    return value;
}

std::string validationFailure(const Bytes& bytes) {
    return storageFailure([&] { validateModel(bytes); });
}

// The shared table of container checks, which the engine's reader and the page's
// development store are held to as well.
TEST(ValidateModel, AppliesTheContainerChecksInOrder) {
    // Adapts the text to what the shared table expects: an empty optional for an accepted
    // container, otherwise the message.
    const auto failureOf = [](const Bytes& bytes) -> std::optional<std::string> {
        const std::string failure = validationFailure(bytes);
        return failure == "(no failure)" ? std::nullopt : std::optional(failure);
    };
    // Comparing the whole list with an empty one prints each mismatch at once when the test fails.
    EXPECT_EQ(model_file_checks::mismatches("host", failureOf), std::vector<std::string>{});

    // Four zero bytes: H = 0 and an empty text is no JSON value.
    const std::string empty = validationFailure(Bytes(4, 0));
    // rfind with position 0 is a "starts with" test. The text after the prefix comes from the JSON
    // parser, so the test requires some text there without fixing its wording.
    EXPECT_EQ(empty.rfind("JSON invalide : ", 0), 0u) << empty;
    EXPECT_GT(empty.size(), std::string("JSON invalide : ").size());
    EXPECT_EQ(empty.find("[json.exception"), std::string::npos) << "the reader's internal tag leaks: " << empty;
}

TEST(ValidateModel, AcceptsAWellFormedContainerAndReturnsItsHeader) {
    // The accented name checks that UTF-8 text comes back from the header unchanged.
    const Bytes bytes = namedModel("réseau", 8);
    const nlohmann::json parsed = validateModel(bytes);
    EXPECT_EQ(parsed["name"], "réseau");
    EXPECT_EQ(parsed["payloadBytes"], 8);
}

TEST(ValidateModel, SizeLimitIsCheckedFirstAndIsInclusive) {
    // Left uninitialised: the checks must not touch the payload, so the pages stay unmapped.
    constexpr std::size_t kLimit = 268435456;
    std::unique_ptr<std::uint8_t[]> big(new std::uint8_t[kLimit + 1]);

    EXPECT_EQ(validationFailure(Bytes()), "conteneur tronqué");
    // One byte over the limit. The header length in this buffer is uninitialised, so the size has
    // to be refused before anything is read from it.
    EXPECT_EQ(storageFailure([&] { validateModel(std::span<const std::uint8_t>(big.get(), kLimit + 1)); }),
              "modèle trop volumineux");

    // The payload size is chosen to fill the limit exactly: 4 bytes of length, 52 of header text
    // and 268435400 of payload make 268435456.
    const Bytes head = testing::modelContainerWithHeaderText(
        R"({"format":"quorvane-model","payloadBytes":)" + std::to_string(kLimit - 4 - 52) + "}", 0);
    // Guards the literal 52 above: if the header text changes length, the stated payload size no
    // longer fits the buffer and the test stops here.
    ASSERT_EQ(head.size(), 4u + 52);
    std::copy(head.begin(), head.end(), big.get());
    EXPECT_NO_THROW(validateModel(std::span<const std::uint8_t>(big.get(), kLimit)));
}

// A header with a field nested so that the whole header has `levels` levels.
Bytes nestedHeaderModel(int levels) {
    // The header object is itself the first level, so levels - 1 arrays are nested inside it: 63
    // brackets each way for 64 levels. levels must be at least 1.
    const std::string nesting = std::string(levels - 1, '[') + std::string(levels - 1, ']');
    return testing::modelContainerWithHeaderText(R"({"format":"quorvane-model","payloadBytes":8,"x":)" + nesting + "}",
                                                 8);
}

TEST(ValidateModel, HeaderMustBeOneJsonValueOfAtMost64Levels) {
    // This text is 44 bytes long, so a NUL appended to it sits at offset 44, the position quoted
    // in the first message.
    const std::string valid = R"({"format":"quorvane-model","payloadBytes":8})";
    // The NUL case gives its length explicitly, because a plain literal would end at the NUL. 65
    // and 64 levels mark both sides of the limit, and 60000 checks that extreme nesting ends in a
    // message rather than an exhausted stack. 1e400 is beyond the largest double, about 1.8e308.
    const struct {
        const char* what;
        Bytes bytes;
        std::string failure;
    } cases[] = {
        {"NUL then garbage", testing::modelContainerWithHeaderText(valid + std::string("\0garbage", 8), 8),
         "JSON invalide : octet nul en position 44"},
        {"65 levels", nestedHeaderModel(65), "JSON invalide : imbrication de plus de 64 niveaux"},
        {"60 000 levels", nestedHeaderModel(60000), "JSON invalide : imbrication de plus de 64 niveaux"},
        {"number beyond the doubles",
         testing::modelContainerWithHeaderText(R"({"format":"quorvane-model","payloadBytes":8,"x":1e400})", 8),
         "JSON invalide : number overflow parsing '1e400'"},
        {"64 levels", nestedHeaderModel(64), "(no failure)"},
    };
    for (const auto& test : cases) EXPECT_EQ(validationFailure(test.bytes), test.failure) << test.what;
}

TEST(MakeModelId, TurnsTheNameIntoASlug) {
    // Letters are lowered, and each run of other characters becomes one dash: the two UTF-8 bytes
    // of "é" give "r-seau". The slug is cut to 40 characters and loses its outer dashes, so 39 x
    // and " b" end as 39 x, the cut having left a dash at the end. A name with nothing usable
    // leaves the time alone, while an absent or non-text name gives "modele".
    const struct {
        nlohmann::json header;
        std::string id;
    } cases[] = {
        {{{"name", "Mon réseau #1 (test)"}}, "1712345678901-mon-r-seau-1-test"},
        {{{"name", "Entraînement standard"}}, "1712345678901-entra-nement-standard"},
        {{{"name", "???"}}, "1712345678901"},
        {{{"name", ""}}, "1712345678901"},
        {nlohmann::json::object(), "1712345678901-modele"},
        {{{"name", 42}}, "1712345678901-modele"},
        {{{"name", "--A__b--"}}, "1712345678901-a-b"},
        {{{"name", std::string(39, 'x') + " b"}}, "1712345678901-" + std::string(39, 'x')},
        {{{"name", std::string(45, 'y')}}, "1712345678901-" + std::string(40, 'y')},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(makeModelId(test.header, kTime), test.id) << test.header;
        // A generated id must satisfy the rule that load and delete apply, or a saved model could
        // not be reached again. The longest here has 13 digits, a dash and 40 characters, 54 in
        // all, within the limit of 80.
        EXPECT_TRUE(isValidModelId(test.id));
    }
    // The time is written without padding, so zero gives a single digit.
    EXPECT_EQ(makeModelId({{"name", "a"}}, 0), "0-a");
}

TEST(ModelPath, RefusesEveryIdOutsideTheRule) {
    ScratchDir dataDir;
    // One character over the limit; the id of 80 characters further down is the longest accepted.
    const std::string tooLong(81, 'a');
    // The ids cover separators, dots, a space, a non-ASCII letter, the empty id and an embedded
    // NUL. That last one is built with an explicit length of 3, since otherwise it would shrink to
    // the valid id "a".
    for (const std::string& id : {std::string("../x"), std::string("/etc/passwd"), std::string(""), std::string("a.b"),
                                  std::string("a/b"), std::string(".."), std::string("x.y"), std::string("é"),
                                  std::string("a b"), std::string("a\0b", 3), tooLong}) {
        EXPECT_EQ(storageFailure([&] { modelPath(dataDir.path(), id); }), "identifiant de modèle invalide") << id;
        // Load and delete refuse before looking at the disk: no "lecture" or system text.
        EXPECT_EQ(storageFailure([&] { modelLoad(dataDir.path() / "absent", id); }), "identifiant de modèle invalide");
        EXPECT_EQ(storageFailure([&] { modelDelete(dataDir.path() / "absent", id); }),
                  "identifiant de modèle invalide");
    }
    EXPECT_EQ(modelPath(dataDir.path(), std::string(80, 'Z')),
              dataDir.path() / "models" / (std::string(80, 'Z') + ".qvmodel"));
    EXPECT_EQ(modelPath(dataDir.path(), "A-z_9"), dataDir.path() / "models" / "A-z_9.qvmodel");
}

TEST(ModelPath, TraversalCannotReachFilesOutsideTheModelsFolder) {
    ScratchDir dataDir;
    const Bytes victim = namedModel("victime");
    testing::writeFile(dataDir.path() / "victim.qvmodel", victim);
    // With "models" present, "models/../victim.qvmodel" would lead to the real file above. The
    // refusal therefore has to come from the id rule and not from a failed lookup.
    std::filesystem::create_directories(dataDir.path() / "models");

    EXPECT_EQ(storageFailure([&] { modelDelete(dataDir.path(), "../victim"); }), "identifiant de modèle invalide");
    EXPECT_EQ(storageFailure([&] { modelLoad(dataDir.path(), "../victim"); }), "identifiant de modèle invalide");
    EXPECT_EQ(testing::readFile(dataDir.path() / "victim.qvmodel"), victim);
}

class ModelStore : public ::testing::Test {
  protected:
    ScratchDir dataDir;
    // Builds the path without creating the folder, so a test can check whether a save created it.
    std::filesystem::path models() const { return dataDir.path() / "models"; }
};

TEST_F(ModelStore, SavesLoadsListsAndDeletes) {
    const Bytes first = namedModel("Premier");
    // "history" appears both at the top level and inside "training", to tell apart what the list
    // drops and what it keeps.
    const Bytes second = testing::modelContainer(
        header(8, {{"name", "Second"}, {"history", {1, 2}}, {"layout", "x"}, {"training", {{"history", {3}}}}}), 8);

    EXPECT_EQ(saveModelAt(dataDir.path(), first, kTime), "1712345678901-premier");
    EXPECT_EQ(saveModelAt(dataDir.path(), second, kTime + 1), "1712345678902-second");
    EXPECT_EQ(testing::readFile(models() / "1712345678901-premier.qvmodel"), first);
    EXPECT_FALSE(testing::temporaryFileBeside(models() / "1712345678901-premier.qvmodel"));

    const nlohmann::json list = modelList(dataDir.path());
    // Stops the test before the entries are indexed if the list has another length.
    ASSERT_EQ(list.size(), 2u);
    // The list runs in descending order of ids. As these ids start with times of equal length, the
    // newest model comes first.
    EXPECT_EQ(list[0]["id"], "1712345678902-second");
    EXPECT_EQ(list[0]["bytes"], second.size());
    // The list leaves out the top-level "history" and "layout"; the nested history inside
    // "training" stays. The file itself is untouched, as the load below returns the same bytes.
    EXPECT_FALSE(list[0]["meta"].contains("history"));
    EXPECT_FALSE(list[0]["meta"].contains("layout"));
    EXPECT_EQ(list[0]["meta"]["training"]["history"], nlohmann::json({3}));
    EXPECT_EQ(list[0]["meta"]["name"], "Second");
    EXPECT_EQ(list[1]["id"], "1712345678901-premier");

    EXPECT_EQ(modelLoad(dataDir.path(), "1712345678902-second"), second);

    modelDelete(dataDir.path(), "1712345678902-second");
    EXPECT_EQ(modelList(dataDir.path()).size(), 1u);
    // Deleting twice is an error, not a silent success. Delete gives the system's text alone,
    // while load puts "lecture : " in front of it.
    EXPECT_EQ(storageFailure([&] { modelDelete(dataDir.path(), "1712345678902-second"); }),
              "No such file or directory");
    EXPECT_EQ(storageFailure([&] { modelLoad(dataDir.path(), "1712345678902-second"); }),
              "lecture : No such file or directory");
}

TEST_F(ModelStore, PublicSaveUsesTheClock) {
    const std::string id = modelSave(dataDir.path(), namedModel("Horloge"));
    // The digits before the first dash are the time of the save. The slug of "Horloge" has no dash
    // of its own, so the rest of the id is exactly "-horloge".
    const std::uint64_t milliseconds = std::stoull(id.substr(0, id.find('-')));
    EXPECT_GT(milliseconds, kTime);  // after the spring of 2024
    EXPECT_EQ(id.substr(id.find('-')), "-horloge");
    EXPECT_EQ(modelLoad(dataDir.path(), id), namedModel("Horloge"));
}

TEST_F(ModelStore, RefusedBodyWritesNothing) {
    // Three bytes cannot even hold the 4-byte header length. The absent folder afterwards shows
    // that validation comes before any directory is created.
    EXPECT_EQ(storageFailure([&] { modelSave(dataDir.path(), Bytes(3, 0)); }), "conteneur tronqué");
    EXPECT_FALSE(std::filesystem::exists(models()));
}

TEST_F(ModelStore, SameNameInTheSameMillisecondReplacesTheFirst) {
    // The payloads of 8 and 12 bytes make the two containers differ under one name, so the test
    // can see which one remains.
    const Bytes first = namedModel("a", 8);
    const Bytes second = namedModel("a", 12);
    const std::string firstId = saveModelAt(dataDir.path(), first, kTime);
    // The id is made of the time and the slug alone, with nothing to make it unique, so the second
    // save lands on the first file.
    EXPECT_EQ(saveModelAt(dataDir.path(), second, kTime), firstId);
    EXPECT_EQ(testing::readFile(models() / "1712345678901-a.qvmodel"), second);
    EXPECT_EQ(modelList(dataDir.path()).size(), 1u);
}

TEST_F(ModelStore, ListSortsByIdBytesAndSkipsWhatIsNotAStoredModel) {
    EXPECT_EQ(modelList(dataDir.path()), nlohmann::json::array());  // no folder yet

    for (const char* id : {"b", "a", "ab", "B"})
        testing::writeFile(models() / (std::string(id) + ".qvmodel"), namedModel(id));
    // Copied by hand: listed under its name, but not an id the commands accept.
    testing::writeFile(models() / "x.y.qvmodel", namedModel("copie"));
    // Not listed: damaged, temporary, wrong case of extension, a folder, a name
    // that is not UTF-8.
    testing::writeFile(models() / "broken.qvmodel", Bytes{1, 2, 3, 4, 5});
    testing::writeFile(models() / "c.tmp", namedModel("c"));
    testing::writeFile(models() / "d.QVMODEL", namedModel("d"));
    std::filesystem::create_directories(models() / "e.qvmodel");
    // The byte 0xff cannot occur in UTF-8, so this name could not be given as a JSON string in the
    // list.
    testing::writeFile(models() / "f\xff.qvmodel", namedModel("f"));

    std::vector<std::string> ids;
    for (const nlohmann::json& entry : modelList(dataDir.path())) ids.push_back(entry["id"]);
    // Descending byte order: lower-case letters stand above upper-case ones, which puts "B" last,
    // and "ab" comes before its own prefix "a".
    EXPECT_EQ(ids, (std::vector<std::string>{"x.y", "b", "ab", "a", "B"}));

    EXPECT_EQ(storageFailure([&] { modelLoad(dataDir.path(), "x.y"); }), "identifiant de modèle invalide");
    EXPECT_EQ(storageFailure([&] { modelDelete(dataDir.path(), "x.y"); }), "identifiant de modèle invalide");
    EXPECT_TRUE(std::filesystem::exists(models() / "x.y.qvmodel"));
}

TEST_F(ModelStore, HostileFilesNeitherCrashTheListNorLeadOutsideTheFolder) {
    // Written straight to the folder, because a save refuses this header, as the next check shows.
    testing::writeFile(models() / "deep.qvmodel", nestedHeaderModel(60000));
    EXPECT_EQ(storageFailure([&] { saveModelAt(dataDir.path(), nestedHeaderModel(60000), kTime); }),
              "JSON invalide : imbrication de plus de 64 niveaux");
    // A link named like a model, to a valid container elsewhere on the disk.
    testing::writeFile(dataDir.path() / "elsewhere.bin", namedModel("ailleurs"));
    // "x" satisfies the id rule and the target is a valid container, so the link itself has to be
    // what keeps it out of the list and makes the load fail.
    std::filesystem::create_symlink(dataDir.path() / "elsewhere.bin", models() / "x.qvmodel");
    testing::writeFile(models() / "kept.qvmodel", namedModel("gardé"));

    const nlohmann::json list = modelList(dataDir.path());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], "kept");
    EXPECT_EQ(storageFailure([&] { modelLoad(dataDir.path(), "x"); }), "lecture : lien symbolique refusé");
    EXPECT_EQ(storageFailure([&] { modelLoad(dataDir.path(), "deep"); }),
              "JSON invalide : imbrication de plus de 64 niveaux");
}

TEST_F(ModelStore, LoadRepeatsTheChecksOnADamagedFile) {
    const std::string id = saveModelAt(dataDir.path(), namedModel("abîmé", 8), kTime);
    Bytes damaged = testing::readFile(models() / (id + ".qvmodel"));
    // One payload byte is removed: the header still states 8 while 7 remain. The load must report
    // the mismatch, and the list must leave the file out without failing.
    damaged.pop_back();
    testing::writeFile(models() / (id + ".qvmodel"), damaged);
    EXPECT_EQ(storageFailure([&] { modelLoad(dataDir.path(), id); }),
              "taille des paramètres incohérente avec les métadonnées");
    EXPECT_TRUE(modelList(dataDir.path()).empty());
}

}  // namespace
}  // namespace quorvane::storage
