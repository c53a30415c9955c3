# Speed figures of the MNIST commands on the real data set in both forms (`make real-mnist`).
# Run: build the target storage_bench, or run quorvane_storage_bench directly.

add_executable(quorvane_storage_bench ${CMAKE_CURRENT_LIST_DIR}/storage_bench.cpp)
target_link_libraries(quorvane_storage_bench PRIVATE quorvane_storage)
target_compile_definitions(quorvane_storage_bench PRIVATE REAL_MNIST_DIR="${QUORVANE_REAL_MNIST_DIR}")
add_custom_target(storage_bench COMMAND quorvane_storage_bench DEPENDS quorvane_storage_bench)
