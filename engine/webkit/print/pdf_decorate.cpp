/*
 * Copies a PDF page by page onto a new one held in memory and draws a small header and footer over
 * each page. DecoratePdf reads the source through Poppler and draws on a cairo PDF surface, whose
 * output AppendBytes collects in the caller's vector. DrawHeaderAndFooter measures each text
 * before placing it, so that long titles and addresses are shortened, not run into their
 * neighbours.
 */
#include "engine/webkit/print/pdf_decorate.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/print/poppler_api.h"

namespace {

constexpr double kFontSize = 8.0;      // points
constexpr double kSideInset = 28.0;    // points from the paper's left and right edges
constexpr double kHeaderBaseline = 22.0;
constexpr double kFooterBaseline = 16.0;  // above the bottom edge
constexpr double kGap = 12.0;

cairo_status_t AppendBytes(void* aClosure, const unsigned char* aData, unsigned int aLength) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(aClosure);
  out->insert(out->end(), aData, aData + aLength);
  return CAIRO_STATUS_SUCCESS;
}

// The advance is how far the pen moves, so spaces at the ends count too, which the width of the
// ink alone would miss.
double TextWidth(cairo_t* aCr, const std::string& aText) {
  cairo_text_extents_t extents;
  cairo_text_extents(aCr, aText.c_str(), &extents);
  return extents.x_advance;
}

// Cuts whole characters off the end until the text fits, marking the cut.
std::string Elide(cairo_t* aCr, const std::string& aText, double aWidth) {
  if (aWidth <= 0) return "";
  if (TextWidth(aCr, aText) <= aWidth) return aText;
  std::string text = aText;
  while (!text.empty()) {
    const char* end = text.c_str() + text.size();
    // Steps back over one whole UTF-8 character, so a multi-byte letter is never cut in half; a
    // null result empties the text and ends the loop.
    const char* prev = g_utf8_find_prev_char(text.c_str(), end);
    text.resize(prev ? static_cast<std::size_t>(prev - text.c_str()) : 0);
    if (TextWidth(aCr, text + "\u2026") <= aWidth) return text + "\u2026";
  }
  return "";
}

void ShowAt(cairo_t* aCr, double aX, double aY, const std::string& aText) {
  if (aText.empty()) return;
  cairo_move_to(aCr, aX, aY);
  cairo_show_text(aCr, aText.c_str());
}

void DrawHeaderAndFooter(cairo_t* aCr, double aWidth, double aHeight, const TPdfDecoration& aDecoration, int aPage,
                         int aPages) {
  cairo_save(aCr);
  cairo_select_font_face(aCr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(aCr, kFontSize);
  cairo_set_source_rgb(aCr, 0, 0, 0);
  const double usable = aWidth - 2 * kSideInset;

  // Header: date on the left, title centred in what the date leaves.
  std::string date = Elide(aCr, aDecoration.Date, usable / 3);
  double dateWidth = TextWidth(aCr, date);
  ShowAt(aCr, kSideInset, kHeaderBaseline, date);
  // The date's width is taken off both sides to keep the title centred on the paper. With a width
  // of 595 and a date 60 wide, 539 - 2 * 72 leaves 395, so the title starts at 100 at the
  // earliest, 12 after the date's end at 88.
  double titleRoom = usable - 2 * (dateWidth + kGap);
  std::string title = Elide(aCr, aDecoration.Title, titleRoom);
  ShowAt(aCr, (aWidth - TextWidth(aCr, title)) / 2, kHeaderBaseline, title);

  // Footer: address on the left, page number on the right.
  std::string pages = std::to_string(aPage) + "/" + std::to_string(aPages);
  // The page number is measured first and never shortened; the address gets what it leaves.
  double pagesWidth = TextWidth(aCr, pages);
  ShowAt(aCr, aWidth - kSideInset - pagesWidth, aHeight - kFooterBaseline, pages);
  std::string address = Elide(aCr, aDecoration.Address, usable - pagesWidth - kGap);
  ShowAt(aCr, kSideInset, aHeight - kFooterBaseline, address);
  cairo_restore(aCr);
}

}  // namespace

bool DecoratePdf(const std::string& aSourceFile, const TPdfDecoration& aDecoration, std::vector<std::uint8_t>& aOut,
                 std::string& aError) {
  const TPoppler* poppler = Poppler(aError);
  if (!poppler) return false;
  GErrorHolder error;
  g_autofree char* uri = g_filename_to_uri(aSourceFile.c_str(), nullptr, error.out());
  if (!uri) {
    aError = error.message();
    return false;
  }
  auto document = GRef<PopplerDocument>::Adopt(poppler->DocumentNewFromFile(uri, nullptr, error.out()));
  if (!document) {
    aError = error.message();
    return false;
  }
  const int pages = poppler->DocumentGetNPages(document.get());
  if (pages <= 0) {
    aError = "The printed document has no pages";
    return false;
  }
  aOut.clear();
  // The 1 by 1 size is only a start: each page sets its own size below, before anything is drawn
  // on it.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(AppendBytes, &aOut, 1, 1);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < pages; ++i) {
    auto page = GRef<PopplerPage>::Adopt(poppler->DocumentGetPage(document.get(), i));
    double width = 0, height = 0;
    poppler->PageGetSize(page.get(), &width, &height);
    cairo_pdf_surface_set_size(surface, width, height);
    // Whatever transform or clip the page's drawing leaves behind is undone here, so the header
    // and footer are placed in plain page points.
    cairo_save(cr);
    poppler->PageRenderForPrinting(page.get(), cr);
    cairo_restore(cr);
    DrawHeaderAndFooter(cr, width, height, aDecoration, i + 1, pages);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF into aOut, so the status is read only afterwards.
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    aError = cairo_status_to_string(status);
    return false;
  }
  return true;
}

std::string HeaderDateNow() {
  g_autoptr(GDateTime) now = g_date_time_new_now_local();
  g_autofree char* text = g_date_time_format(now, "%x %H:%M");
  return text ? text : "";
}
