# Builds every .proto file of the calling folder into one shared library.
# The folder itself is the import root, so each file registers under its bare
# name ("commands.proto"), and a shared library runs every file's registration
# at load, also for files nothing in the program references.
function(gcu_proto_library target)
  file(GLOB protos CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.proto")
  set(sources)
  set(headers)
  foreach(proto IN LISTS protos)
    get_filename_component(stem "${proto}" NAME_WE)
    list(APPEND sources "${CMAKE_CURRENT_BINARY_DIR}/${stem}.pb.cc")
    list(APPEND headers "${CMAKE_CURRENT_BINARY_DIR}/${stem}.pb.h")
  endforeach()
  add_custom_command(
    OUTPUT ${sources} ${headers}
    COMMAND protobuf::protoc
            --cpp_out=${CMAKE_CURRENT_BINARY_DIR}
            -I ${CMAKE_CURRENT_SOURCE_DIR}
            ${protos}
    DEPENDS ${protos} protobuf::protoc
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Generating message classes of ${target}"
    VERBATIM)
  add_library(${target} SHARED ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
  # Generated code trips the project's warning flags; it is not ours to fix.
  target_compile_options(${target} PRIVATE -w)
endfunction()
