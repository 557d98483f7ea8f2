# quill_include_root(<target> <folder>)
# Gives the library <target> an include root of its own in the build tree,
# holding one link: <folder> -> src/<folder>. The root is PUBLIC, so the
# library and whoever links it can include "<folder>/...", and nothing else
# of src/: a header of a layer the library does not link fails to compile.
function(quill_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
