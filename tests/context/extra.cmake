# The context analysis's real transport is tested against the in-process fake backend.
target_link_libraries(${target} PRIVATE quorbel_fake_backend)
