# The web page's build (make web): emcmake cmake gives EMSCRIPTEN, and the top-level
# file includes this one after the layers' libraries and stops there, so that nothing
# of the terminal's, the tests' or the installation's is configured.
#
# The browser backend, a target of its own beside the terminal one: it sees the
# console's folder only.
add_library(browser STATIC console/browser_backend.cpp)
setkohod_sees(browser ${SEES_CONSOLE})
target_link_libraries(browser PUBLIC console)

# Where the folder for a static web server goes.
set(SETKOHOD_WEB_OUT ${PROJECT_BINARY_DIR}/site CACHE PATH "The folder of the web page")

add_executable(setkohod-web app/web_main.cpp)
setkohod_sees(setkohod-web ${SEES_SETKOHOD})
target_link_libraries(setkohod-web PRIVATE app ui browser)
set_target_properties(setkohod-web PROPERTIES OUTPUT_NAME setkohod RUNTIME_OUTPUT_DIRECTORY ${SETKOHOD_WEB_OUT})
# Asyncify lets the program's blocking key reads and delays stay as they are: each one
# unwinds to the page and resumes later. The program never returns from main, so the
# runtime stays; the page makes a new instance to start again.
#
# Every function that may reach a wait is made resumable, and slower; one that calls
# through a pointer counts as one. These never wait, and without them the block loop
# (which leaves "&" and "~" to its caller) reaches no wait and runs as compiled:
# operator new calls the new-handler through a pointer, and a cache's Flush tells its
# observer (the debugger's notes, which fold what was noted) through a virtual call,
# Compile calls both.
set(never_wait
  "operator new(unsigned long)"
  "setkohod::BlockCache::Flush()"
  "setkohod::BlockCache::Compile(unsigned short, unsigned char const*)")
list(JOIN never_wait "\n" never_wait_lines)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/asyncify_never_wait.txt CONTENT "${never_wait_lines}\n")
target_link_options(setkohod-web PRIVATE
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_REMOVE=@${PROJECT_BINARY_DIR}/asyncify_never_wait.txt
  -sMODULARIZE
  -sEXPORT_NAME=SetkohodModule
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH
  -sINITIAL_MEMORY=33554432
  -sEXIT_RUNTIME=0
  -sFORCE_FILESYSTEM
  -sEXPORTED_RUNTIME_METHODS=FS,callMain,HEAPU8
  -sINVOKE_RUN=0
  --closure=0)
set_property(TARGET setkohod-web APPEND PROPERTY LINK_DEPENDS ${PROJECT_BINARY_DIR}/asyncify_never_wait.txt)

# The page, its script and the font, beside the WebAssembly.
set(SETKOHOD_FONT /usr/share/consolefonts/cp866-8x16.psf.gz CACHE FILEPATH "The code page 866 VGA font (console-data)")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${SETKOHOD_WEB_OUT}/font.bin
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/web_font.py ${SETKOHOD_FONT} ${SETKOHOD_WEB_OUT}/font.bin
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/web_font.py ${SETKOHOD_FONT}
  COMMENT "The VGA font for the page"
  VERBATIM)
set(page_files)
foreach(file index.html page.js)
  add_custom_command(OUTPUT ${SETKOHOD_WEB_OUT}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${SETKOHOD_WEB_OUT}/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${file}
    VERBATIM)
  list(APPEND page_files ${SETKOHOD_WEB_OUT}/${file})
endforeach()
add_custom_target(web-page ALL DEPENDS ${page_files} ${SETKOHOD_WEB_OUT}/font.bin)
add_dependencies(setkohod-web web-page)
