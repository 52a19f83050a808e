# cmake -DROOT=<repository> -DDIST=<dist> -P copy_assets.cmake
# Copies the interface's shipped data (data/places.json, rooms/, sounds/, avatars/, onboarding/)
# and the packaged assets (fonts, flags, the browser build's two large media files) into the
# built interface. file(COPY) skips files whose copy is already up to date, so a build that
# changed nothing copies nothing. data/icons and data/media belong to the desktop host.
foreach(entry places.json rooms sounds avatars onboarding)
  if(EXISTS ${ROOT}/data/${entry})
    file(COPY ${ROOT}/data/${entry} DESTINATION ${DIST})
  endif()
endforeach()

# The asset tools know the packaged sets (fonts to /fonts/, flags to /flags/) when they exist.
set(copy_packaged ${ROOT}/tools/assets/copy-packaged)
if(EXISTS ${copy_packaged})
  find_program(NODE node REQUIRED)
  execute_process(COMMAND ${NODE} ${copy_packaged} ${DIST} --web-media
                  WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "tools/assets/copy-packaged failed (${failed})")
  endif()
  return()
endif()

# Otherwise the two fonts, with their licences, straight from their npm packages.
foreach(face newsreader instrument-sans)
  set(package ${ROOT}/node_modules/@fontsource-variable/${face})
  if(NOT EXISTS ${package}/files/${face}-latin-wght-normal.woff2)
    message(FATAL_ERROR "${package} is missing: run npm ci (tools/setup does)")
  endif()
  file(MAKE_DIRECTORY ${DIST}/fonts)
  file(COPY_FILE ${package}/files/${face}-latin-wght-normal.woff2 ${DIST}/fonts/${face}-latin.woff2 ONLY_IF_DIFFERENT)
  file(COPY_FILE ${package}/LICENSE ${DIST}/fonts/LICENSE-${face}.txt ONLY_IF_DIFFERENT)
endforeach()
