/*
 * Compares the type exactly and case-sensitively, so "application/json; charset=utf-8" is not text
 * here, while "text/html; charset=utf-8" is, by its prefix.
 */
#include "common/mime_type.h"

namespace {

bool EndsWith(const std::string& aText, const char* aEnd) {
  const std::string end(aEnd);
  // The size test keeps the subtraction from wrapping round when aText is the shorter.
  return aText.size() >= end.size() && aText.compare(aText.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool IsTextMimeType(const std::string& aMime) {
  const std::string& m = aMime;
  return m.rfind("text/", 0) == 0 || m == "application/json" || m == "application/javascript" ||
         m == "application/ecmascript" || m == "application/xml" || m == "application/x-javascript" ||
         m == "application/x-www-form-urlencoded" || m == "image/svg+xml" || EndsWith(m, "+json") ||
         EndsWith(m, "+xml");
}
