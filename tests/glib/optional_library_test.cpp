// Libraries opened on first use: a missing library or symbol says which, and
// printing with a header and footer loads Poppler only when it runs. This
// binary links neither Poppler nor GnuTLS, as the program does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <cairo-pdf.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "engine/webkit/glib/optional_library.h"
#include "engine/webkit/print/pdf_decorate.h"

namespace {

// The slash ties the match to the start of a file name, while the end is left open: the maps show
// the real file behind a link, so "libx.so.1" also matches "/usr/lib/libx.so.1.2.3".
bool Mapped(const std::string& aLibrary) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + aLibrary) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(OptionalLibraryTest, SaysWhichLibraryOrSymbolIsMissingAndCallsWhatItFound) {
  TOptionalLibrary missing("libquillet-nowhere.so.7");
  EXPECT_FALSE(missing.Loaded());
  EXPECT_NE(missing.Error().find("libquillet-nowhere.so.7"), std::string::npos) << missing.Error();
  int (*function)(int) = nullptr;
  // The C library has an abs, so this also shows that a symbol is not looked up elsewhere in the
  // process when the library could not be opened.
  EXPECT_FALSE(missing.Bind("abs", function));

  // Were the library already mapped, the same check after opening it would prove nothing.
  ASSERT_FALSE(Mapped(QUILLET_GNUTLS_SONAME));
  TOptionalLibrary gnutls(QUILLET_GNUTLS_SONAME);
  ASSERT_TRUE(gnutls.Loaded()) << gnutls.Error();
  EXPECT_TRUE(Mapped(QUILLET_GNUTLS_SONAME));
  EXPECT_FALSE(gnutls.Bind("gnutls_no_such_function", function));
  EXPECT_EQ(function, nullptr);
  EXPECT_NE(gnutls.Error().find("gnutls_no_such_function"), std::string::npos) << gnutls.Error();
  const char* (*checkVersion)(const char*) = nullptr;
  ASSERT_TRUE(gnutls.Bind("gnutls_check_version", checkVersion));
  // The GnuTLS function returns null when the library is older than the version asked for, so one
  // answer of each kind shows that the bound pointer reaches the real function.
  EXPECT_NE(checkVersion("3.0.0"), nullptr);
  EXPECT_EQ(checkVersion("999.0.0"), nullptr);
}

TEST(OptionalLibraryTest, PrintingWithAHeaderAndFooterLoadsPopplerWhenItRuns) {
  g_autofree char* folder = g_dir_make_tmp("quillet-optional-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string source = std::string(folder) + "/page.pdf";
  cairo_surface_t* surface = cairo_pdf_surface_create(source.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Destroying the surface finishes the PDF on disk, so it has to come before DecoratePdf reads
  // the file.
  cairo_surface_destroy(surface);

  // This must come before the call to DecoratePdf, which maps the library.
  EXPECT_FALSE(Mapped(QUILLET_POPPLER_GLIB_SONAME));
  std::vector<std::uint8_t> out;
  std::string error;
  ASSERT_TRUE(DecoratePdf(source, {.Title = "Title", .Date = "today", .Address = "http://a.test/"}, out, error))
      << error;
  EXPECT_TRUE(Mapped(QUILLET_POPPLER_GLIB_SONAME));
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "%PDF-");
  std::remove(source.c_str());
  // Only an empty folder can be removed, so the page file goes first.
  g_rmdir(folder);
}
