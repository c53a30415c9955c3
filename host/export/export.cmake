# Exports of a stored model to other tools' formats: ONNX, written with ONNX's own protobuf
# classes (Debian's libonnx-dev). GUI-free, with its unit tests.
find_package(Protobuf REQUIRED)
find_package(ONNX REQUIRED)

set(QUORVANE_EXPORT_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(quorvane_export STATIC ${QUORVANE_EXPORT_DIR}/stored_network.cpp ${QUORVANE_EXPORT_DIR}/onnx_export.cpp)
target_include_directories(quorvane_export PUBLIC ${QUORVANE_EXPORT_DIR})
# The engine's limits on layer sizes and its parameter count, header-only.
target_include_directories(quorvane_export PRIVATE ${QUORVANE_ENGINE_DIR})
target_link_libraries(quorvane_export PUBLIC quorvane_storage PRIVATE onnx_proto protobuf::libprotobuf)

add_executable(quorvane_export_tests ${QUORVANE_EXPORT_DIR}/tests/onnx_export_test.cpp)
target_link_libraries(quorvane_export_tests PRIVATE quorvane_export onnx_proto protobuf::libprotobuf
  GTest::gtest GTest::gtest_main)
gtest_discover_tests(quorvane_export_tests DISCOVERY_TIMEOUT 60)
