# The backend client is tested against the in-process fake backend.
target_link_libraries(${target} PRIVATE quorbel_fake_backend)
target_compile_definitions(${target} PRIVATE
  FAKE_BACKEND_FIXTURES="${PROJECT_SOURCE_DIR}/tools/fake-backend/fixtures"
  FAKE_BACKEND_CERT_SCRIPT="${PROJECT_SOURCE_DIR}/tools/fake-backend/tls/make-test-certs.sh")

# A test program that made requests over TLS ends without Qt's warnings: its network managers go
# before the application object does (torn down with it, they close their cached connections
# without one, and Qt says so).
add_test(NAME tests_api.NetworkManagersGoBeforeTheApplication
  COMMAND $<TARGET_FILE:${target}> --gtest_filter=BackendClient.AnswersDecodeIntoTheirRecords)
set_tests_properties(tests_api.NetworkManagersGoBeforeTheApplication PROPERTIES
  ENVIRONMENT "${QUORBEL_TEST_ENV}" TIMEOUT 600
  FAIL_REGULAR_EXPRESSION "QObject::connect|qt\\.network\\.|QThread: Destroyed")
