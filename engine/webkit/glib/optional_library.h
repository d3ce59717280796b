// A shared library opened on its first use rather than when Quillet starts:
// for libraries only a rarely used command needs (reading a PDF back, the
// fields of a certificate). Started with the program, they and what they
// pull in were loaded and relocated on every start and kept some megabytes
// of memory that most sessions never use.
#pragma once
#include <string>

#include <gmodule.h>

class TOptionalLibrary {
 public:
  // aSoname: the name the linker would have recorded, e.g. "libfoo.so.1".
  // Once open, the library stays for the rest of the run: the GObject types
  // it registers cannot be taken back.
  explicit TOptionalLibrary(const char* aSoname);
  TOptionalLibrary(const TOptionalLibrary&) = delete;
  TOptionalLibrary& operator=(const TOptionalLibrary&) = delete;

  bool Loaded() const { return FModule != nullptr; }
  // Why the library or the last symbol asked for could not be had.
  const std::string& Error() const { return FError; }

  // Points aFunction at the library's symbol aName; false (and Error()) when
  // there is none. The type comes from the library's own header.
  template <typename T>
  bool Bind(const char* aName, T*& aFunction) {
    aFunction = reinterpret_cast<T*>(Symbol(aName));
    return aFunction != nullptr;
  }

 private:
  void* Symbol(const char* aName);

  GModule* FModule = nullptr;
  std::string FError;
};
