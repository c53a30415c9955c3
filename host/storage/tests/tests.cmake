# GoogleTest suite of the storage library, registered with ctest.

find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)
include(GoogleTest)

file(GLOB QUORVANE_STORAGE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(quorvane_storage_tests ${QUORVANE_STORAGE_TEST_SOURCES})
target_link_libraries(quorvane_storage_tests PRIVATE
    quorvane_storage GTest::gtest GTest::gtest_main OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)
target_compile_definitions(quorvane_storage_tests PRIVATE
    FASHION_MNIST_DIR="/usr/share/datasets/fashion-mnist"
    REAL_MNIST_DIR="${QUORVANE_REAL_MNIST_DIR}"
    QUORVANE_MODEL_FILE_CHECKS="${QUORVANE_ENGINE_DIR}/tests/model_file_checks.json")
# The engine's table of container checks, which the store is held to as well.
target_include_directories(quorvane_storage_tests PRIVATE ${QUORVANE_ENGINE_DIR})
gtest_discover_tests(quorvane_storage_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
