// Poppler reads the engine's PDFs back (for the header and footer, and for the
// print preview). Only those commands need it, so it is opened on first use.
#pragma once
#include <string>

#include <poppler.h>

struct TPoppler {
  decltype(&poppler_document_new_from_file) DocumentNewFromFile = nullptr;
  decltype(&poppler_document_new_from_bytes) DocumentNewFromBytes = nullptr;
  decltype(&poppler_document_get_n_pages) DocumentGetNPages = nullptr;
  decltype(&poppler_document_get_page) DocumentGetPage = nullptr;
  decltype(&poppler_page_get_size) PageGetSize = nullptr;
  decltype(&poppler_page_render_for_printing) PageRenderForPrinting = nullptr;
};

// Null, with the reason in aError, when the library cannot be had. Safe to
// call from any thread.
const TPoppler* Poppler(std::string& aError);
