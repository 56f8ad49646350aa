# The pop-up list pictures go into the build's screenshots folder.
target_compile_definitions(${target} PRIVATE QUORBEL_SCREENSHOT_DIR_DEFAULT="${CMAKE_BINARY_DIR}/screenshots")
