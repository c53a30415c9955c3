/*
 * Builds small model containers in memory, exports them and checks the parsed ONNX model or the
 * refusal text. header() and container() produce the input, exported() parses the bytes back for
 * the graph and metadata tests, and failureOf() turns a StorageError into text for the refusal
 * table. The declared parameter count and the real payload length are chosen separately, which
 * lets a test make them disagree.
 */
#include <gtest/gtest.h>

#include <onnx/onnx_pb.h>

#include <cstring>
#include <map>

#include "onnx_export.h"
#include "storage_error.h"

namespace quorvane::exporting {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::ordered_json;

// A container as the engine lays it out, its payload the floats 0, 1, 2, ... (distinct, so a
// slice taken from the wrong place shows).
Bytes container(const ordered_json& header, std::size_t floatCount) {
    // Trailing spaces are valid JSON whitespace; they pad the header so that the 4-byte length
    // prefix plus the header is a multiple of 4 and the floats start on a 4-byte boundary. A
    // 401-byte header, for instance, gets 3 spaces, as 4 + 404 = 408.
    std::string area = header.dump();
    while ((4 + area.size()) % 4 != 0) area.push_back(' ');
    Bytes bytes(4 + area.size() + 4 * floatCount);
    const auto length = static_cast<std::uint32_t>(area.size());
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, area.data(), area.size());
    for (std::size_t k = 0; k < floatCount; ++k) {
        // A float holds whole numbers exactly up to 2^24, far above the counts used here, so the
        // tests can compare for strict equality.
        const float value = static_cast<float>(k);
        std::memcpy(bytes.data() + 4 + area.size() + 4 * k, &value, 4);
    }
    return bytes;
}

// payloadFloats only sets payloadBytes; the caller passes container() the same count to keep the
// two in step. ordered_json keeps the keys in the order written, which the metadata test relies on
// when it compares dumped JSON.
ordered_json header(std::vector<int> hidden, const std::string& activation, std::uint64_t parameterCount,
                    std::size_t payloadFloats) {
    return {{"format", "quorvane-model"},
            {"version", 1},
            {"name", "Réseau / essai"},
            {"createdAt", "2026-12-15T10:00:00.000Z"},
            {"architecture", {{"inputSize", 784}, {"hidden", hidden}, {"outputSize", 10}, {"activation", activation}}},
            {"encoding", {{"width", 28}, {"height", 28}, {"scale", 0.00392156862745098}}},
            {"training",
             {{"config", {{"learningRate", 0.05}, {"batchSize", 32}, {"epochs", 2}}},
              {"dataset", "MNIST, limité à 500 images"}}},
            {"test", {{"loss", 0.25}, {"accuracy", 0.9375}, {"count", 10000}}},
            {"parameterCount", parameterCount},
            {"checkpoints", ordered_json::array()},
            {"payloadBytes", 4 * payloadFloats}};
}

// 784 → 3 → 2 → 10: 2355 + 8 + 30 parameters.
constexpr std::uint64_t kSmallCount = 784 * 3 + 3 + 3 * 2 + 2 + 2 * 10 + 10;

onnx::ModelProto exported(const Bytes& bytes) {
    const std::vector<std::uint8_t> onnxBytes = onnxFromModel(bytes, "9.9.9");
    onnx::ModelProto model;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a parse failure
    // is recorded and the test goes on.
    EXPECT_TRUE(model.ParseFromArray(onnxBytes.data(), static_cast<int>(onnxBytes.size())));
    return model;
}

std::string failureOf(const Bytes& bytes) {
    try {
        // Other exception types are not caught and make the calling test fail; the fallback text
        // below matches no expected message.
        onnxFromModel(bytes, "9.9.9");
    } catch (const storage::StorageError& error) {
        return error.what();
    }
    return "(no failure)";
}

std::vector<std::string> shapeOf(const onnx::ValueInfoProto& value) {
    std::vector<std::string> dims;
    // Symbolic and fixed dimensions both become text, so the open batch size and a width fit in
    // one list, as in N and 784.
    for (const auto& dim : value.type().tensor_type().shape().dim())
        dims.push_back(dim.has_dim_param() ? dim.dim_param() : std::to_string(dim.dim_value()));
    return dims;
}

TEST(OnnxExport, TheGraphIsOneGemmPerLayerWithTheActivationsAndAFinalSoftmax) {
    // A checkpoint follows the network's parameters in the payload: it must stay out.
    const Bytes bytes = container(header({3, 2}, "relu", kSmallCount, 2 * kSmallCount), 2 * kSmallCount);
    const onnx::ModelProto model = exported(bytes);

    EXPECT_EQ(model.ir_version(), 7);
    ASSERT_EQ(model.opset_import_size(), 1);
    EXPECT_EQ(model.opset_import(0).domain(), "");
    EXPECT_EQ(model.opset_import(0).version(), 13);
    EXPECT_EQ(model.producer_name(), "Quorvane");
    EXPECT_EQ(model.producer_version(), "9.9.9");

    const onnx::GraphProto& graph = model.graph();
    ASSERT_EQ(graph.input_size(), 1);
    EXPECT_EQ(graph.input(0).name(), "image");
    EXPECT_EQ(graph.input(0).type().tensor_type().elem_type(), onnx::TensorProto::FLOAT);
    EXPECT_EQ(shapeOf(graph.input(0)), (std::vector<std::string>{"N", "784"}));
    ASSERT_EQ(graph.output_size(), 1);
    EXPECT_EQ(graph.output(0).name(), "probabilities");
    EXPECT_EQ(shapeOf(graph.output(0)), (std::vector<std::string>{"N", "10"}));

    std::vector<std::string> steps;
    // Each node becomes one line with its inputs, output and attributes, so a wrong connection or
    // order shows in a single comparison. Attributes are read through i(), which suits integer
    // ones such as transB and axis.
    for (const onnx::NodeProto& node : graph.node()) {
        std::string inputs;
        for (const std::string& input : node.input()) inputs += (inputs.empty() ? "" : ",") + input;
        std::string step = node.op_type() + "(" + inputs + ")->" + node.output(0);
        for (const onnx::AttributeProto& attribute : node.attribute())
            step += " " + attribute.name() + "=" + std::to_string(attribute.i());
        steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "Gemm(image,weights_1,biases_1)->z_1 transB=1",
                         "Relu(z_1)->a_1",
                         "Gemm(a_1,weights_2,biases_2)->z_2 transB=1",
                         "Relu(z_2)->a_2",
                         "Gemm(a_2,weights_3,biases_3)->z_3 transB=1",
                         "Softmax(z_3)->probabilities axis=1",
                     }));

    // Each initializer holds its slice of the flat vector (weights row-major by neuron, then
    // biases), which the payload's floats 0, 1, 2, ... number.
    const struct {
        const char* name;
        std::vector<std::int64_t> dims;
        // Index of the slice's first float: weights_1 takes 3 · 784 = 2352 floats from 0 and
        // biases_1 the 3 from 2352, so weights_2 starts at 2355. biases_3 ends at 2392, the last
        // of the network's 2393 parameters; the floats after it stand for the checkpoint.
        float first;
    } expected[] = {
        {"weights_1", {3, 784}, 0}, {"biases_1", {3}, 2352},      {"weights_2", {2, 3}, 2355},
        {"biases_2", {2}, 2361},    {"weights_3", {10, 2}, 2363}, {"biases_3", {10}, 2383},
    };
    ASSERT_EQ(graph.initializer_size(), 6);
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        const onnx::TensorProto& tensor = graph.initializer(static_cast<int>(k));
        EXPECT_EQ(tensor.name(), expected[k].name);
        EXPECT_EQ(tensor.data_type(), onnx::TensorProto::FLOAT);
        EXPECT_EQ(std::vector<std::int64_t>(tensor.dims().begin(), tensor.dims().end()), expected[k].dims);
        std::size_t count = 1;
        for (std::int64_t dim : expected[k].dims) count *= static_cast<std::size_t>(dim);
        // The size must be right before the loop reads from the raw bytes, so a mismatch stops the
        // test here.
        ASSERT_EQ(tensor.raw_data().size(), 4 * count) << expected[k].name;
        for (std::size_t i = 0; i < count; ++i) {
            float value;
            std::memcpy(&value, tensor.raw_data().data() + 4 * i, 4);
            ASSERT_EQ(value, expected[k].first + static_cast<float>(i)) << expected[k].name << " " << i;
        }
    }
}

TEST(OnnxExport, SigmoidHiddenLayersAndASingleLayerNetwork) {
    // The hidden layer has 784 · 5 + 5 parameters and the output layer 5 · 10 + 10 = 60, which
    // makes 3985.
    const onnx::ModelProto sigmoid = exported(container(header({5}, "sigmoid", 784 * 5 + 5 + 60, 3985), 3985));
    std::vector<std::string> ops;
    for (const auto& node : sigmoid.graph().node()) ops.push_back(node.op_type());
    EXPECT_EQ(ops, (std::vector<std::string>{"Gemm", "Sigmoid", "Gemm", "Softmax"}));

    // With no hidden layer, 784 · 10 + 10 = 7850 parameters remain; the first layer is also the
    // last, so it gets the softmax and reads the image input directly.
    const onnx::ModelProto direct = exported(container(header({}, "relu", 7850, 7850), 7850));
    ops.clear();
    for (const auto& node : direct.graph().node()) ops.push_back(node.op_type());
    EXPECT_EQ(ops, (std::vector<std::string>{"Gemm", "Softmax"}));
    EXPECT_EQ(direct.graph().node(0).input(0), "image");
}

TEST(OnnxExport, MetadataCarriesTheNameArchitectureTrainingSettingsAndTestScore) {
    const onnx::ModelProto model = exported(container(header({3, 2}, "relu", kSmallCount, kSmallCount), kSmallCount));
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : model.metadata_props()) entries.emplace_back(entry.key(), entry.value());
    // Order counts in this comparison. The training entry holds the settings alone, and the
    // dataset text goes to its own entry.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {"name", "Réseau / essai"},
                           {"createdAt", "2026-12-15T10:00:00.000Z"},
                           {"architecture", R"({"inputSize":784,"hidden":[3,2],"outputSize":10,"activation":"relu"})"},
                           {"encoding", R"({"width":28,"height":28,"scale":0.00392156862745098})"},
                           {"training", R"({"learningRate":0.05,"batchSize":32,"epochs":2})"},
                           {"trainingData", "MNIST, limité à 500 images"},
                           {"testAccuracy", "0.9375"},
                           {"testLoss", "0.25"},
                           {"testCount", "10000"},
                       }));
    EXPECT_NE(model.doc_string().find("« Réseau / essai » (784 → 3 → 2 → 10, relu)"), std::string::npos);

    // A loaded network saved again has no training record; a header without a test score says nothing of it.
    ordered_json bare = header({}, "relu", 7850, 7850);
    bare["training"] = nullptr;
    bare.erase("test");
    const auto meta = onnxMetadata(bare);
    // Finding training as the last entry shows both that a null record is written as null and that
    // no test entries follow it.
    EXPECT_EQ(meta.back(), (std::pair<std::string, std::string>{"training", "null"}));
}

TEST(OnnxExport, RefusesWhatTheGraphCannotRepresentWithItsReason) {
    const auto withArchitecture = [](const ordered_json& architecture) {
        // The architecture alone changes; the count and payload stay valid for hidden layers of 3
        // and 2, so a refusal comes from the record under test.
        ordered_json value = header({3, 2}, "relu", kSmallCount, kSmallCount);
        value["architecture"] = architecture;
        return container(value, kSmallCount);
    };
    // hidden and activation are JSON values rather than typed ones so that rows can hold text,
    // fractions or null.
    const auto arch = [](int input, const ordered_json& hidden, int output, const ordered_json& activation) {
        return ordered_json{
            {"inputSize", input}, {"hidden", hidden}, {"outputSize", output}, {"activation", activation}};
    };
    ordered_json miscounted = header({3, 2}, "relu", kSmallCount + 1, kSmallCount);
    const ordered_json noCount = [] {
        ordered_json value = header({3, 2}, "relu", kSmallCount, kSmallCount);
        value.erase("parameterCount");
        return value;
    }();

    const struct {
        const char* what;
        Bytes bytes;
        // Full text of the expected refusal. For a null activation it ends after the colon, as
        // there is no name to show.
        std::string failure;
    } cases[] = {
        {"container check", Bytes(3, 0), "conteneur tronqué"},
        {"no architecture", withArchitecture(nullptr), "architecture du modèle illisible"},
        {"783 inputs", withArchitecture(arch(783, {3, 2}, 10, "relu")), "architecture du modèle illisible"},
        {"9 outputs", withArchitecture(arch(784, {3, 2}, 9, "relu")), "architecture du modèle illisible"},
        {"empty hidden layer", withArchitecture(arch(784, {3, 0}, 10, "relu")), "architecture du modèle illisible"},
        {"hidden size as text", withArchitecture(arch(784, {"3", 2}, 10, "relu")), "architecture du modèle illisible"},
        {"fractional size", withArchitecture(arch(784, {3.5, 2}, 10, "relu")), "architecture du modèle illisible"},
        {"layer wider than 65 536", withArchitecture(arch(784, {65537}, 10, "relu")),
         "architecture du modèle illisible"},
        {"unknown activation", withArchitecture(arch(784, {3, 2}, 10, "tanh")), "activation inconnue : tanh"},
        {"activation missing", withArchitecture(arch(784, {3, 2}, 10, nullptr)), "activation inconnue : "},
        {"parameterCount off by one", container(miscounted, kSmallCount), "paramètres incohérents avec l’architecture"},
        {"no parameterCount", container(noCount, kSmallCount), "paramètres incohérents avec l’architecture"},
        {"payload one float short", container(header({3, 2}, "relu", kSmallCount, kSmallCount - 1), kSmallCount - 1),
         "paramètres incohérents avec l’architecture"},
    };
    // The label tells which row failed, and EXPECT lets the remaining rows run.
    for (const auto& test : cases) EXPECT_EQ(failureOf(test.bytes), test.failure) << test.what;
}

}  // namespace
}  // namespace quorvane::exporting
