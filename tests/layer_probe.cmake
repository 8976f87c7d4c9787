# The layers hold: run by CTest as `cmake -P` with
#   CXX     the compiler of the build
#   SOURCE  the source folder
#   LAYERS  the build's layers folder (a root of links per target, TARGET.includes beside)
#   WORK    a scratch folder for the probes
#   NAMES   the layer folders
# Each probe is a source of one line, an include, compiled with exactly the include
# directories a target of the build gets. One from a lower layer naming a higher one
# must fail, and fail because the header is not found; one naming an allowed header must
# compile (so that a failure is the layering's, not a broken probe's).

cmake_minimum_required(VERSION 3.20)

set(failures 0)
macro(fail message)
  message(SEND_ERROR "${message}")
  math(EXPR failures "${failures} + 1")
endmacro()

# A quoted include looks in the including file's own folder first: a subfolder named
# like a layer beside a source would be seen from there, past the roots. (fuzz/corpus
# has one, but no source lies in fuzz/corpus.)
foreach(folder IN LISTS NAMES ITEMS tests bench fuzz)
  file(GLOB_RECURSE sources "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
  set(sourceDirs)
  foreach(source IN LISTS sources)
    get_filename_component(dir "${source}" DIRECTORY)
    list(APPEND sourceDirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES sourceDirs)
  foreach(dir IN LISTS sourceDirs)
    foreach(name IN LISTS NAMES)
      if(IS_DIRECTORY "${dir}/${name}")
        fail("${dir}/${name}: a folder named like a layer beside sources")
      endif()
    endforeach()
  endforeach()
endforeach()

# Nor may an include climb out of its folder ("../console/screen.h").
foreach(folder IN LISTS NAMES)
  file(GLOB_RECURSE sources "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][.][.]/")
    if(climbing)
      fail("${source}: ${climbing}")
    endif()
  endforeach()
endforeach()

# TARGET | HEADER | builds or refused
set(probes
  "keys|keys/key_codes.h|builds"
  "keys|keys/cp866.h|builds"
  "keys|interpreter/machine.h|refused"
  "keys|console/screen.h|refused"
  "interpreter|interpreter/run.h|builds"
  "interpreter|keys/key_codes.h|builds"
  "interpreter|keys/cp866.h|builds"
  "interpreter|console/screen.h|refused"
  "interpreter|files/program_file.h|refused"
  "interpreter|debugger/timeline.h|refused"
  "interpreter|ui/app.h|refused"
  "interpreter|app/command_line.h|refused"
  "console|console/console.h|builds"
  "console|interpreter/machine.h|refused"
  "console|files/program_file.h|refused"
  "console|ui/display.h|refused"
  "terminal|console/terminal_backend.h|builds"
  "terminal|ui/app.h|refused"
  "debugger|debugger/timeline.h|builds"
  "debugger|console/console.h|refused"
  "debugger|files/recovery.h|refused"
  "debugger|ui/debug_panel.h|refused"
  "edit|edit/edit_session.h|builds"
  "edit|interpreter/machine.h|builds"
  "edit|console/console.h|refused"
  "edit|files/program_file.h|refused"
  "edit|ui/app.h|refused"
  "interpreter|edit/history.h|refused"
  "files|edit/block.h|refused"
  "files|files/program_source.h|builds"
  "files|keys/cp866.h|builds"
  "files|console/cp866.h|refused"
  "files|console/console.h|refused"
  "files|debugger/history.h|refused"
  "files|ui/dialogs.h|refused"
  "files|app/runner.h|refused"
  "ui|ui/driver.h|builds"
  "ui|debugger/timeline.h|builds"
  "ui|files/recovery.h|builds"
  "ui|edit/edit_session.h|builds"
  "ui|app/command_line.h|refused"
  # The headless runner links no screen code, and sees none.
  "app|files/program_source.h|builds"
  "app|console/console.h|builds"
  "app|ui/driver.h|refused"
  "app|debugger/timeline.h|refused"
  "setkohod-run|ui/app.h|refused"
  "setkohod|ui/driver.h|builds"
  "setkohod|console/terminal_backend.h|builds"
  # Each layer's tests see no more than the layer.
  "interpreter_tests|files/program_file.h|refused"
  "interpreter_tests|console/console.h|refused"
  "files_tests|ui/app.h|refused"
  "console_tests|interpreter/machine.h|refused")

file(REMOVE_RECURSE "${WORK}")
set(built 0)
set(refused 0)
set(n 0)
foreach(probe IN LISTS probes)
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(GET fields 2 expect)

  set(listing "${LAYERS}/${target}.includes")
  if(NOT EXISTS "${listing}")
    fail("${target}: no ${listing}; is it a target of the build?")
    continue()
  endif()
  file(READ "${listing}" dirs)
  string(STRIP "${dirs}" dirs)
  # Its own root and nothing else of the sources: not the source folder, not a layer's
  # folder, not another target's root.
  set(flags)
  foreach(dir IN LISTS dirs)
    string(FIND "${dir}/" "${SOURCE}/" inSource)
    string(FIND "${dir}/" "${LAYERS}/" inLayers)
    if((inSource EQUAL 0 OR inLayers EQUAL 0) AND NOT dir STREQUAL "${LAYERS}/${target}")
      fail("${target}: include directory ${dir} besides its root ${LAYERS}/${target}")
    endif()
    list(APPEND flags "-I${dir}")
  endforeach()
  if(NOT "${LAYERS}/${target}" IN_LIST dirs)
    fail("${target}: its include directories ${dirs} lack its root")
  endif()

  math(EXPR n "${n} + 1")
  set(probeSource "${WORK}/${target}/probe${n}.cpp")
  file(WRITE "${probeSource}" "#include \"${header}\"\n")
  execute_process(
    COMMAND "${CXX}" -std=gnu++20 -fsyntax-only ${flags} "${probeSource}"
    WORKING_DIRECTORY "${WORK}/${target}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(expect STREQUAL "builds")
    if(status EQUAL 0)
      math(EXPR built "${built} + 1")
    else()
      fail("${target} should compile #include \"${header}\" and does not:\n${out}")
    endif()
  else()
    # GCC: "x.h: No such file or directory"; clang: "'x.h' file not found".
    string(REGEX REPLACE "([.+])" "\\\\\\1" quoted "${header}")
    if(status EQUAL 0)
      fail("${target} compiles #include \"${header}\", a layer it must not see")
    elseif(out MATCHES "${quoted}: No such file or directory" OR out MATCHES "'${quoted}' file not found")
      math(EXPR refused "${refused} + 1")
    else()
      fail("${target}: #include \"${header}\" fails, but not because it is not found:\n${out}")
    endif()
  endif()
endforeach()

message(STATUS "layer probes: ${built} allowed includes compiled, ${refused} wrong-way includes refused")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layer probes failed")
endif()
