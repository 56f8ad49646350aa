# The replace actions talk to the fake gateway in-process over TLS with its test CA.
target_link_libraries(${target} PRIVATE quorbel_fake_backend quorbel_fake_backend_tls)

# The pop-up list pictures go into the build's screenshots folder.
target_compile_definitions(${target} PRIVATE QUORBEL_SCREENSHOT_DIR_DEFAULT="${CMAKE_BINARY_DIR}/screenshots")

# Screenshots of the toolbar beside a selection on a real X server (Xvfb), kept in the build
# folder as artefacts.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME toolbar_screenshots
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1440x900x24" $<TARGET_FILE:${target}> --gtest_filter=Screenshots.*)
  set_tests_properties(toolbar_screenshots PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 600)
endif()
