# tavo_public_headers(TARGET [HEADERS header...] [EXCEPT header...])
#
# Users of TARGET see the named headers of the current folder (by default
# every .h in it but those in EXCEPT), and nothing else, as "<folder>/<name>.h":
# each is linked into a folder of the build tree that becomes the target's
# public include path. The folder itself is on the target's own include path
# only, so its private headers and other libraries' headers stay out of reach:
# a wrong-way include is a compile error.
function(tavo_public_headers target)
  cmake_parse_arguments(arg "" "" "HEADERS;EXCEPT" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT arg_HEADERS)
    file(GLOB arg_HEADERS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(arg_EXCEPT)
    list(REMOVE_ITEM arg_HEADERS ${arg_EXCEPT})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${arg_HEADERS})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
