/*
 * Binds the Poppler functions the print code uses from a library opened at run time, and gives
 * callers one shared table or the reason there is none.
 */
#include "engine/webkit/print/poppler_api.h"

#include "engine/webkit/glib/optional_library.h"

const TPoppler* Poppler(std::string& aError) {
  static TOptionalLibrary library(QUILLET_POPPLER_GLIB_SONAME);
  static TPoppler api;
  // Function statics are initialised once even when threads race here, and the chain stops at the
  // first name that fails to bind.
  static const bool bound = library.Bind("poppler_document_new_from_file", api.DocumentNewFromFile) &&
                            library.Bind("poppler_document_new_from_bytes", api.DocumentNewFromBytes) &&
                            library.Bind("poppler_document_get_n_pages", api.DocumentGetNPages) &&
                            library.Bind("poppler_document_get_page", api.DocumentGetPage) &&
                            library.Bind("poppler_page_get_size", api.PageGetSize) &&
                            library.Bind("poppler_page_render_for_printing", api.PageRenderForPrinting);
  static const std::string error = bound ? std::string() : library.Error();
  if (!bound) aError = error;
  return bound ? &api : nullptr;
}
