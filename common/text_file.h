// Text files as the program writes and reads them: in the locale's character
// set (a UTF-8 locale writes UTF-8 with its three-byte mark), every line ended
// with CR LF. Also the file address of a local path.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

class ETextFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace TextFile {

// The locale's character set as GLib reports it; IsUtf8 stands for code page 65001.
struct TCodePage {
  std::string Charset;
  bool IsUtf8 = false;
};
TCodePage LocaleCodePage();

// Splits at CR LF, lone CR and lone LF and ends every line with CR LF; a final
// line break adds no empty line, and empty text stays empty.
std::string NormalizeLineBreaks(std::string_view aText);

// UTF-8 text to the bytes of a text file (line ends normalised, locale's
// charset, characters it lacks replaced by "?"). Throws ETextFileError.
std::string Encode(std::string_view aText);
// The bytes of a text file to UTF-8 text with normalised line ends: by mark
// EF BB BF (strict UTF-8), FF FE, FE FF, else the locale's charset, which never
// fails. Throws ETextFileError.
std::string Decode(std::string_view aBytes);

// Writes through a temporary file in the same folder, so a failed save leaves
// an existing file as it was. Throws ETextFileError.
void Save(const std::string& aFileName, std::string_view aText);
// The same for bytes as they are (no text conversion); an existing file is
// synced before it is replaced. Throws ETextFileError.
void SaveBytes(const std::string& aFileName, std::string_view aBytes);
// Reads the whole file and decodes it. Throws ETextFileError.
std::string Load(const std::string& aFileName);

// Whole file as bytes. Throws ETextFileError.
std::string ReadAll(const std::string& aFileName);

// "file:///..." of an absolute or relative path, escaped as an address must
// be; empty when GLib cannot make one.
std::string FileNameToUri(const std::string& aFileName);

}  // namespace TextFile
