# Page output benchmarks (programs that print their timings; never run as tests):
#   output_text_bench   SaveAsTextFile's write and the HTML load path on 100 MB
#                       against a plain copy of a file of the same size
#   output_pdf_bench    a 50-page PDF with header and footer against the
#                       engine's plain PDF of the same page (needs a display)
add_executable(output_text_bench ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp)
target_link_libraries(output_text_bench PRIVATE quillet_common)
add_executable(output_pdf_bench ${CMAKE_CURRENT_LIST_DIR}/pdf_bench.cpp)
target_link_libraries(output_pdf_bench PRIVATE quillet_webkit PkgConfig::POPPLER)
#   output_print_preview_bench  "Print with dialog UI...": dialog opening to the
#                       first preview page on screen, 10 and 100 pages, and the
#                       memory the preview holds (needs a display)
add_executable(output_print_preview_bench ${CMAKE_CURRENT_LIST_DIR}/print_preview_bench.cpp)
target_link_libraries(output_print_preview_bench PRIVATE quillet_webkit)
