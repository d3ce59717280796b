// A small real PNG made with cairo, for servers that must send an image.
#pragma once
#include <string>

#include <cairo.h>

inline std::string MakeTestPng(int aWidth = 6, int aHeight = 4) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, aWidth, aHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* aOut, const unsigned char* aData, unsigned int aLength) {
        static_cast<std::string*>(aOut)->append(reinterpret_cast<const char*>(aData), aLength);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}
