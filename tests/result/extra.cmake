# The result page also runs against the fake gateway in-process over TLS with its test CA.
target_link_libraries(${target} PRIVATE quorbel_fake_backend quorbel_fake_backend_tls)
