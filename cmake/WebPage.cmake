# WebPage: the program as a static page, built by emscripten into ${CMAKE_BINARY_DIR}/site.
#
# The program runs in a worker of the page (longdiv.js and longdiv.wasm), so the digits never
# wait for the page and the tab stays responsive; the page's own script draws the canvas, takes
# the keys and offers answer.txt. Waits for keys sleep through -sASYNCIFY; the run ends with
# exit(), which the page hears as the exit status. answer.txt lives in the worker's memory.

# The run's end (raiseError, endProgram) unwinds as an exception, so exceptions stay on.
target_compile_options(longdiv_core PUBLIC -fexceptions)
# WebAssembly's SIMD for the digit text and the row plot, where the native builds use SSE2 and NEON.
# Bulk memory makes every large copy (a line into the batch, the batch into answer.txt) one
# instruction instead of a loop of bytes.
target_compile_options(longdiv_core PUBLIC -msimd128 -mbulk-memory)

set(LONGDIV_SITE_DIR ${CMAKE_BINARY_DIR}/site)
add_executable(longdiv ${LONGDIV_APP_SOURCES})
target_link_libraries(longdiv PRIVATE longdiv_core)
target_link_options(longdiv PRIVATE
    -fexceptions
    -mbulk-memory
    -sENVIRONMENT=worker
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=65536
    -sEXIT_RUNTIME=1
    -sINITIAL_MEMORY=33554432
    -sALLOW_MEMORY_GROWTH=0
    -sEXPORTED_RUNTIME_METHODS=FS,ENV,MEMFS
    -sINVOKE_RUN=1
    # An ES module whose default export makes the program, for the page's module worker.
    -sMODULARIZE=1
    -sEXPORT_ES6=1
    -sEXPORT_NAME=createLongdiv)
set_target_properties(longdiv PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${LONGDIV_SITE_DIR})

# The page, its script, its service worker and manifest, the icons and the font's licence
# beside the program; then the same in one file, longdiv.html, for opening from the disk.
set(LONGDIV_WEB_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform/displays/web)
set(LONGDIV_PAGE_FILES
    ${LONGDIV_WEB_DIR}/index.html
    ${LONGDIV_WEB_DIR}/longdiv-page.js
    ${LONGDIV_WEB_DIR}/page-answer.js
    ${LONGDIV_WEB_DIR}/page-keys.js
    ${LONGDIV_WEB_DIR}/page-screen.js
    ${LONGDIV_WEB_DIR}/longdiv-worker.js
    ${LONGDIV_WEB_DIR}/answer-memory.js
    ${LONGDIV_WEB_DIR}/service-worker.js
    ${LONGDIV_WEB_DIR}/longdiv.webmanifest
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/pc/fonts/OFL-1.1.txt)
find_program(LONGDIV_PYTHON NAMES python3 REQUIRED)
file(GLOB LONGDIV_PAGE_ICONS ${LONGDIV_WEB_DIR}/icons/*.png)
# A step of its own, so that a change to the page alone (no new program) still reaches the site.
add_custom_command(OUTPUT ${LONGDIV_SITE_DIR}/longdiv.html
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${LONGDIV_PAGE_FILES} ${LONGDIV_SITE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${LONGDIV_WEB_DIR}/icons ${LONGDIV_SITE_DIR}/icons
    COMMAND ${LONGDIV_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-single-page ${LONGDIV_SITE_DIR}
            ${LONGDIV_SITE_DIR}/longdiv.html
    DEPENDS longdiv ${LONGDIV_PAGE_FILES} ${LONGDIV_PAGE_ICONS}
            ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-single-page
    COMMENT "longdiv: the page in ${LONGDIV_SITE_DIR}, and in one file as longdiv.html")
add_custom_target(longdiv_page ALL DEPENDS ${LONGDIV_SITE_DIR}/longdiv.html)
message(STATUS "longdiv: the page is built into ${LONGDIV_SITE_DIR}")

