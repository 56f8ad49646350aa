# The idle memory test loads this library, changes one page of its constants and lets the rest go.
add_library(idle_memory_fixture MODULE ${CMAKE_CURRENT_SOURCE_DIR}/core/fixtures/idle_memory_fixture.cc)
# Plain code: no sanitizer moves or pads its constants.
target_compile_options(idle_memory_fixture PRIVATE -fno-sanitize=all)
target_link_options(idle_memory_fixture PRIVATE -fno-sanitize=all)
add_dependencies(${target} idle_memory_fixture)
target_compile_definitions(${target} PRIVATE IDLE_MEMORY_FIXTURE="$<TARGET_FILE:idle_memory_fixture>")
