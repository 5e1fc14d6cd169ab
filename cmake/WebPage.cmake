# WebPage: the program as a static page, built by emscripten into ${CMAKE_BINARY_DIR}/site.
#
# The program runs in a worker of the page (longdiv.js and longdiv.wasm), so the digits never
# wait for the page and the tab stays responsive; the page's own script draws the canvas, takes
# the keys and offers answer.txt. Waits for keys sleep through -sASYNCIFY; the run ends with
# exit(), which the page hears as the exit status. answer.txt lives in the worker's memory.

# The run's end (raiseError, endProgram) unwinds as an exception, so exceptions stay on.
target_compile_options(longdiv_core PUBLIC -fexceptions)

set(LONGDIV_SITE_DIR ${CMAKE_BINARY_DIR}/site)
add_executable(longdiv ${LONGDIV_APP_SOURCES})
target_link_libraries(longdiv PRIVATE longdiv_core)
target_link_options(longdiv PRIVATE
    -fexceptions
    -sENVIRONMENT=worker
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=65536
    -sEXIT_RUNTIME=1
    -sINITIAL_MEMORY=33554432
    -sALLOW_MEMORY_GROWTH=0
    -sEXPORTED_RUNTIME_METHODS=FS,ENV,MEMFS
    -sINVOKE_RUN=1)
set_target_properties(longdiv PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${LONGDIV_SITE_DIR})

# The page, its script and the font's licence beside the program.
set(LONGDIV_PAGE_FILES
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/displays/web/index.html
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/displays/web/longdiv-page.js
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/pc/fonts/OFL-1.1.txt)
add_custom_command(TARGET longdiv POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${LONGDIV_PAGE_FILES} ${LONGDIV_SITE_DIR}
    COMMENT "longdiv: the page in ${LONGDIV_SITE_DIR}")
message(STATUS "longdiv: the page is built into ${LONGDIV_SITE_DIR}")

# The sixteen-digit text of whole-number blocks by WebAssembly SIMD, which every current browser
# runs (numbers/NumberText.cpp holds the scalar form for the rest).
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/numbers/NumberText.cpp
    PROPERTIES COMPILE_OPTIONS -msimd128)
