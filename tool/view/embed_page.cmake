# Writes the page's files into a C++ source as raw string literals, so the
# server reads nothing from disk at run time. Run as
#   cmake -DPAGE_DIR=... -DOUTPUT=... -P embed_page.cmake
set(delimiter "kestrim_page")
function(literal name file)
  file(READ "${PAGE_DIR}/${file}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains the literal's delimiter")
  endif()
  set(${name} "R\"${delimiter}(${text})${delimiter}\"" PARENT_SCOPE)
endfunction()
literal(html index.html)
literal(script viewer.js)
literal(style viewer.css)
file(WRITE "${OUTPUT}.tmp" "// Generated from tool/view/page by embed_page.cmake; do not edit.
#include \"tool/view/page_assets.h\"

namespace kestrim::tool::view {

PageAsset pageAsset(Route route) {
    switch (route) {
    case Route::Script: return {\"text/javascript; charset=utf-8\", ${script}};
    case Route::Style: return {\"text/css; charset=utf-8\", ${style}};
    default: return {\"text/html; charset=utf-8\", ${html}};
    }
}

}  // namespace kestrim::tool::view
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
