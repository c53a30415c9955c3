/*
 * Turns a stored model container into serialised ONNX bytes. readStoredNetwork first checks the
 * container and gives views of its parameters; then the header fills the description and metadata,
 * and the layers are appended to the graph one after another. Layers are wired by name: the output
 * name returned by addLayer becomes the next layer's input. Initializers copy the parameter bytes
 * into the protobuf model.
 */
#include "onnx_export.h"

#include <onnx/onnx_pb.h>

#include "model_transfer.h"
#include "storage_error.h"

namespace quorvane::exporting {

namespace {

constexpr const char* kInputName = "image";
constexpr const char* kOutputName = "probabilities";
constexpr const char* kBatchDimension = "N";

void setMatrixType(onnx::ValueInfoProto& value, const char* name, std::int64_t columns) {
    value.set_name(name);
    onnx::TypeProto_Tensor* tensor = value.mutable_type()->mutable_tensor_type();
    tensor->set_elem_type(onnx::TensorProto::FLOAT);
    onnx::TensorShapeProto* shape = tensor->mutable_shape();
    // A named dimension leaves the batch size open, while the second one is fixed: the input of a
    // 784-wide network has shape [N, 784].
    shape->add_dim()->set_dim_param(kBatchDimension);
    shape->add_dim()->set_dim_value(columns);
}

// A float32 initializer holding the stored little-endian bytes as they are (ONNX's raw data is
// little-endian too).
void addInitializer(onnx::GraphProto& graph, const std::string& name, std::vector<std::int64_t> dims,
                    std::span<const std::uint8_t> bytes) {
    onnx::TensorProto* tensor = graph.add_initializer();
    tensor->set_name(name);
    tensor->set_data_type(onnx::TensorProto::FLOAT);
    for (std::int64_t dim : dims) tensor->add_dims(dim);
    tensor->set_raw_data(bytes.data(), bytes.size());
}

onnx::NodeProto& addNode(onnx::GraphProto& graph, const char* op, std::vector<std::string> inputs,
                         const std::string& output) {
    onnx::NodeProto* node = graph.add_node();
    node->set_op_type(op);
    node->set_name(output);
    for (const std::string& input : inputs) node->add_input(input);
    node->add_output(output);
    return *node;
}

void addIntAttribute(onnx::NodeProto& node, const char* name, std::int64_t value) {
    onnx::AttributeProto* attribute = node.add_attribute();
    attribute->set_name(name);
    attribute->set_type(onnx::AttributeProto::INT);
    attribute->set_i(value);
}

// Layer k (from 1): z_k = Gemm(x, W_k, b_k, transB = 1), then the activation, or the softmax on
// the last layer. Returns the name of the layer's output.
std::string addLayer(onnx::GraphProto& graph, const StoredLayer& layer, std::size_t k, const std::string& input,
                     bool last, const std::string& activation) {
    const std::string number = std::to_string(k);
    addInitializer(graph, "weights_" + number, {layer.outSize, layer.inSize}, layer.weights);
    addInitializer(graph, "biases_" + number, {layer.outSize}, layer.biases);
    const std::string sum = "z_" + number;
    // Weights are stored one row per neuron, so W is [outSize, inSize] and Gemm has to transpose
    // it: for 784 → 3, [N, 784] · [784, 3] gives [N, 3].
    addIntAttribute(addNode(graph, "Gemm", {input, "weights_" + number, "biases_" + number}, sum), "transB", 1);
    if (last) {
        // Axis 1 runs over the columns, so each image's row is normalised by itself, whatever the
        // batch size.
        addIntAttribute(addNode(graph, "Softmax", {sum}, kOutputName), "axis", 1);
        return kOutputName;
    }
    const std::string activated = "a_" + number;
    // Two cases are enough because readStoredNetwork refuses an activation other than relu or
    // sigmoid.
    addNode(graph, activation == "relu" ? "Relu" : "Sigmoid", {sum}, activated);
    return activated;
}

std::string architectureText(const StoredNetwork& network) {
    // The first layer gives the input width and each layer adds its output width, as in 784 → 3 →
    // 2 → 10; the list of layers must not be empty.
    std::string text = std::to_string(network.layers.front().inSize);
    for (const StoredLayer& layer : network.layers) text += " → " + std::to_string(layer.outSize);
    return text;
}

void addMetadataEntry(std::vector<std::pair<std::string, std::string>>& entries, const char* key,
                      const nlohmann::ordered_json& object, const char* field) {
    // A value that is not an object, such as a null test record, adds no entry.
    if (!object.is_object()) return;
    const auto value = object.find(field);
    if (value == object.end()) return;
    // Text is taken without the quotes dump() would add; other values become JSON, so the number
    // 0.9375 gives the text 0.9375.
    entries.emplace_back(key, value->is_string() ? value->get<std::string>() : value->dump());
}

}  // namespace

std::vector<std::pair<std::string, std::string>> onnxMetadata(const nlohmann::ordered_json& header) {
    std::vector<std::pair<std::string, std::string>> entries;
    addMetadataEntry(entries, "name", header, "name");
    addMetadataEntry(entries, "createdAt", header, "createdAt");
    addMetadataEntry(entries, "architecture", header, "architecture");
    addMetadataEntry(entries, "encoding", header, "encoding");
    const auto training = header.find("training");
    if (training != header.end()) {
        if (training->is_object()) {
            addMetadataEntry(entries, "training", *training, "config");
            addMetadataEntry(entries, "trainingData", *training, "dataset");
        } else {
            // A training record that is present but not an object is written as null, unlike an
            // absent one, which adds no entry.
            entries.emplace_back("training", "null");
        }
    }
    const auto test = header.find("test");
    if (test != header.end()) {
        addMetadataEntry(entries, "testAccuracy", *test, "accuracy");
        addMetadataEntry(entries, "testLoss", *test, "loss");
        addMetadataEntry(entries, "testCount", *test, "count");
    }
    return entries;
}

std::vector<std::uint8_t> onnxFromModel(std::span<const std::uint8_t> container, std::string_view producerVersion) {
    const StoredNetwork network = readStoredNetwork(container);

    onnx::ModelProto model;
    model.set_ir_version(kOnnxIrVersion);
    model.set_producer_name("Quorvane");
    model.set_producer_version(std::string(producerVersion));
    model.set_model_version(1);
    onnx::OperatorSetIdProto* opset = model.add_opset_import();
    opset->set_domain("");
    opset->set_version(kOnnxOpset);
    const std::string name = storage::modelNameOf(network.header);
    model.set_doc_string("Réseau « " + name + " » (" + architectureText(network) + ", " + network.activation +
                         ") exporté par Quorvane. Entrée image : N × 784 pixels de 28 × 28 ligne par ligne, "
                         "divisés par 255 (0 fond, 1 encre). Sortie probabilities : N × 10, une par chiffre.");
    for (const auto& [key, value] : onnxMetadata(network.header)) {
        onnx::StringStringEntryProto* entry = model.add_metadata_props();
        entry->set_key(key);
        entry->set_value(value);
    }

    onnx::GraphProto* graph = model.mutable_graph();
    graph->set_name("quorvane");
    setMatrixType(*graph->add_input(), kInputName, network.layers.front().inSize);
    std::string current = kInputName;
    // Names count layers from 1. With a single layer, k + 1 equals the layer count at once, so the
    // softmax directly follows the first Gemm.
    for (std::size_t k = 0; k < network.layers.size(); ++k) {
        current =
            addLayer(*graph, network.layers[k], k + 1, current, k + 1 == network.layers.size(), network.activation);
    }
    setMatrixType(*graph->add_output(), kOutputName, network.layers.back().outSize);

    std::string bytes;
    // protobuf cannot serialise a message of more than 2 GiB and reports this by returning false
    // rather than throwing.
    if (!model.SerializeToString(&bytes)) throw storage::StorageError("écriture du modèle ONNX impossible");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace quorvane::exporting
