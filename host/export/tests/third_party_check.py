#!/usr/bin/python3
"""The ONNX export as tools outside Quorvane read it.

For each name given, reads <folder>/<name>.onnx (written by `quorvane --export-onnx` from
<folder>/<name>.qvmodel) and <folder>/<name>.probabilities (the engine's own probabilities for the
first test images, count x 10 float32), then checks that:

- ONNX's own checker accepts the file, with its full check (shape inference included);
- the graph has the promised form: opset 13 or later, input `image` float32 [N, 784], output
  `probabilities` float32 [N, 10], only MatMul/Add/Gemm, Relu/Sigmoid and a final Softmax;
- the metadata names the model, its architecture, its training settings and its test accuracy,
  as the model file's header has them;
- OpenCV's DNN module, an independent runtime, gives on the same test images (pixels divided
  by 255) probabilities within 1e-4 of the engine's, and the engine's digit for every image whose
  two best probabilities are more than 1e-5 apart.

Usage: third_party_check.py <folder of the uncompressed MNIST files> <folder> <name>...
"""

import json
import pathlib
import struct
import sys

import cv2
import numpy as np
import onnx

PROBABILITY_TOLERANCE = 1e-4
NEAR_TIE = 1e-5
ALLOWED_OPS = {"MatMul", "Add", "Gemm", "Relu", "Sigmoid", "Softmax"}


def test_images(mnist, count):
    raw = np.fromfile(mnist / "t10k-images-idx3-ubyte", dtype=np.uint8, offset=16)
    pixels = raw[: count * 784].reshape(count, 784)
    # As the engine encodes them: pixel x (1/255) in double, stored as float32.
    return (pixels.astype(np.float64) * (1.0 / 255.0)).astype(np.float32)


def model_header(path):
    data = path.read_bytes()
    (length,) = struct.unpack_from("<I", data, 0)
    return json.loads(data[4 : 4 + length].decode("utf-8"))


def dims(value):
    return [d.dim_param or d.dim_value for d in value.type.tensor_type.shape.dim]


def check_form(model):
    problems = []
    opset = max(o.version for o in model.opset_import if o.domain in ("", "ai.onnx"))
    if opset < 13:
        problems.append(f"opset {opset} < 13")
    graph = model.graph
    float_type = onnx.TensorProto.FLOAT
    expected = [("image", graph.input, 784), ("probabilities", graph.output, 10)]
    for name, values, width in expected:
        if len(values) != 1 or values[0].name != name:
            problems.append(f"expected one {name}, found {[v.name for v in values]}")
            continue
        if values[0].type.tensor_type.elem_type != float_type:
            problems.append(f"{name} is not float32")
        shape = dims(values[0])
        if len(shape) != 2 or shape[1] != width or isinstance(shape[0], int):
            problems.append(f"{name} has shape {shape}, not [N, {width}]")
    ops = [node.op_type for node in graph.node]
    if not set(ops) <= ALLOWED_OPS or ops[-1] != "Softmax":
        problems.append(f"unexpected operators {ops}")
    return problems


def check_metadata(model, header):
    metadata = {entry.key: entry.value for entry in model.metadata_props}
    expected = {
        "name": header["name"],
        "architecture": header["architecture"],
        "training": header["training"]["config"],
        "testAccuracy": header["test"]["accuracy"],
    }
    problems = []
    for key, value in expected.items():
        if key not in metadata:
            problems.append(f"metadata {key} missing")
            continue
        found = metadata[key] if key == "name" else json.loads(metadata[key])
        if found != value:
            problems.append(f"metadata {key} is {metadata[key]!r}, the model file has {value!r}")
    return problems


def check_runtime(path, images, engine):
    net = cv2.dnn.readNetFromONNX(str(path))
    net.setInput(images)
    found = net.forward()
    if found.shape != engine.shape:
        return [f"OpenCV gave shape {found.shape}, expected {engine.shape}"], ""
    difference = float(np.max(np.abs(found - engine)))
    ordered = np.sort(engine, axis=1)
    decided = (ordered[:, -1] - ordered[:, -2]) > NEAR_TIE
    same = np.argmax(found, axis=1) == np.argmax(engine, axis=1)
    problems = []
    if difference > PROBABILITY_TOLERANCE:
        problems.append(f"probabilities differ by up to {difference:.3g}")
    if not np.all(same[decided]):
        problems.append(f"{int(np.sum(~same[decided]))} images get another digit")
    summary = (
        f"largest probability difference {difference:.3g}, "
        f"same digit for {int(np.sum(same))}/{len(same)} images ({int(np.sum(~decided))} near ties)"
    )
    return problems, summary


def check(mnist, folder, name):
    model_path = folder / f"{name}.onnx"
    engine = np.fromfile(folder / f"{name}.probabilities", dtype="<f4").reshape(-1, 10)
    images = test_images(mnist, engine.shape[0])
    onnx.checker.check_model(str(model_path), full_check=True)
    model = onnx.load(str(model_path))
    problems = check_form(model) + check_metadata(model, model_header(folder / f"{name}.qvmodel"))
    runtime_problems, summary = check_runtime(model_path, images, engine)
    return problems + runtime_problems, summary


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    mnist, folder, names = pathlib.Path(argv[1]), pathlib.Path(argv[2]), argv[3:]
    failed = 0
    for name in names:
        try:
            problems, summary = check(mnist, folder, name)
        except Exception as error:  # the checker and the runtimes raise their own kinds
            problems, summary = [f"{type(error).__name__}: {error}"], ""
        verdict = "ok" if not problems else "FAILED"
        print(f"{name}: {verdict} ({summary})" if summary else f"{name}: {verdict}")
        for problem in problems:
            print(f"  {problem}")
        failed += 1 if problems else 0
    print(f"onnx: {len(names) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
