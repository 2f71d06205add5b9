# The MobiFlight event-module package is an outside party's release and not part of the project.
# A release build is given the folder that holds its six files:
#   cmake ... -DZARV_MOBIFLIGHT_PACKAGE=/path/to/mobiflight-event-module
# A build without it carries no package, and the program then installs nothing. The names and
# sizes below are those of the release the program is made for (the same names as
# MOBIFLIGHT_PACKAGE_FILES in src/wasm_module/wasm_module.h); a folder that differs stops the
# configuration, so a wrong or partial package can never overwrite a user's module.
#
# Also a script: cmake -DFOLDER=<folder> -P cmake/mobiflight_package.cmake checks a folder alone.
include_guard(GLOBAL)

set(ZARV_MOBIFLIGHT_PACKAGE "" CACHE PATH
  "Folder with the MobiFlight event-module package files to carry; empty: the program installs no package")

set(ZARV_MOBIFLIGHT_FILES
  manifest.json
  layout.json
  modules/MobiFlightWasmModule.wasm
  modules/events.user.txt.inactive
  ContentInfo/mobiflight-event-module/Thumbnail.jpg
  LICENSE-MobiFlight.txt)
set(ZARV_MOBIFLIGHT_SIZES 304 397 1793510 158 50630 1172)

# The six files below `folder`, in table order, into OUT_VAR; stops with a message naming every
# missing file and, with CHECK_SIZES, every file of another size.
function(zarv_check_mobiflight_package out_var folder)
  cmake_parse_arguments(arg "CHECK_SIZES" "" "" ${ARGN})
  set(paths "")
  set(problems "")
  foreach(name size IN ZIP_LISTS ZARV_MOBIFLIGHT_FILES ZARV_MOBIFLIGHT_SIZES)
    set(path ${folder}/${name})
    if(NOT EXISTS ${path} OR IS_DIRECTORY ${path})
      string(APPEND problems "\n  missing: ${name}")
    elseif(arg_CHECK_SIZES)
      file(SIZE ${path} actual)
      if(NOT actual EQUAL size)
        string(APPEND problems "\n  ${name}: ${actual} bytes, the release has ${size}")
      endif()
    endif()
    list(APPEND paths ${path})
  endforeach()
  if(problems)
    message(FATAL_ERROR "MobiFlight package folder ${folder} is not the event module's release:${problems}")
  endif()
  set(${out_var} ${paths} PARENT_SCOPE)
endfunction()

# Sources that define zarv::mobiflight_package_file for the package in `folder` (nothing when the
# folder is empty), generated as NAME.cpp and NAME_data.c.
function(zarv_mobiflight_package_sources out_var name folder)
  set(files "")
  if(NOT folder STREQUAL "")
    get_filename_component(folder ${folder} ABSOLUTE)
    zarv_check_mobiflight_package(files ${folder} ${ARGN})
  endif()
  zarv_embed_files(sources ${name} mobiflight_package_file "${folder}" ${files})
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  zarv_check_mobiflight_package(files ${FOLDER} CHECK_SIZES)
  message(STATUS "MobiFlight package folder ${FOLDER} holds the release's six files")
endif()
