# Included by the targets that embed a directory; the generator itself is built by CMakeLists.txt here.
#
# lanternby_embed_directory(<target> <directory> [EXCLUDE <prefixes...>])
# Adds to <target> the table of every file under <directory>, regenerated whenever a file in it is
# added, removed or changed. The target reaches it through lanternby::host::embeddedAssets().
function(lanternby_embed_directory target directory)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded)
  set(excludes)
  foreach(prefix ${ARG_EXCLUDE})
    list(APPEND excludes --exclude ${prefix})
  endforeach()
  add_custom_command(
    OUTPUT ${out}/embedded_assets.cpp ${out}/embedded_assets.bin
    COMMAND lanternby-embed --input ${directory} --output ${out} --depfile ${out}/embedded_assets.d ${excludes}
    DEPFILE ${out}/embedded_assets.d
    DEPENDS lanternby-embed
    COMMENT "Embedding ${directory}"
    VERBATIM)
  # The .cpp pulls the compressed bytes in with .incbin: rebuild it whenever they change.
  set_source_files_properties(${out}/embedded_assets.cpp PROPERTIES OBJECT_DEPENDS ${out}/embedded_assets.bin)
  target_sources(${target} PRIVATE ${out}/embedded_assets.cpp)
endfunction()
