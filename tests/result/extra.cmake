# The result page also runs against the fake gateway in-process over TLS with its test CA.
target_link_libraries(${target} PRIVATE quorbel_fake_backend quorbel_fake_backend_tls)

# Screenshots of rendered Markdown on a real X server (Xvfb), kept in the build folder as artefacts.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME result_markdown_screenshots
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1440x900x24" $<TARGET_FILE:${target}> --gtest_filter=MarkdownScreenshots.*)
  set_tests_properties(result_markdown_screenshots PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 600)
endif()

# Screenshots of the Result page inside the launcher panel, light and dark.
if(XVFB_RUN)
  add_test(NAME result_page_screenshots
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1440x900x24" $<TARGET_FILE:${target}> --gtest_filter=ResultScreenshots.*)
  set_tests_properties(result_page_screenshots PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 600)
endif()

# Frames (start, middle, end) of the page's animations, kept beside the screenshots.
add_test(NAME result_motion_screenshots
  COMMAND $<TARGET_FILE:${target}> --gtest_filter=MotionScreenshots.*)
set_tests_properties(result_motion_screenshots PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
  TIMEOUT 600)
