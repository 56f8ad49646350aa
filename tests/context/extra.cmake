# The context analysis's real transport is tested against the in-process fake backend.
target_link_libraries(${target} PRIVATE quorbel_fake_backend)
target_compile_definitions(${target} PRIVATE
  FAKE_BACKEND_FIXTURES="${PROJECT_SOURCE_DIR}/tools/fake-backend/fixtures"
  FAKE_BACKEND_CERT_SCRIPT="${PROJECT_SOURCE_DIR}/tools/fake-backend/tls/make-test-certs.sh")
