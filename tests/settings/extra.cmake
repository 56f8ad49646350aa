# The feedback form and the account page are tested against the in-process fake backend; the
# settings window's screenshots are taken on a real X server (Xvfb) and kept in the build folder.
target_link_libraries(${target} PRIVATE quorbel_fake_backend quorbel_fake_backend_tls)

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME settings_screenshots
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1440x900x24" $<TARGET_FILE:${target}> --gtest_filter=*Screenshots.*)
  set_tests_properties(settings_screenshots PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QUORBEL_TESTING=1;QUORBEL_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots"
    TIMEOUT 600)
endif()
