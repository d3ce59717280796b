/*
 * Turns a dialog's kept fields into a request for the services and writes an accepted answer back
 * into them, so the next Execute starts from it. The string helpers split the filter and complete
 * a saved name.
 */
#include "toolkit/services.h"

#include <glib.h>

std::vector<TFileFilter> ParseFileFilter(const std::string& aFilter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The <= lets a closing bar yield an empty last part: "Text|" gives "Text" and "".
  while (start <= aFilter.size() && !aFilter.empty()) {
    std::size_t bar = aFilter.find('|', start);
    if (bar == std::string::npos) {
      parts.push_back(aFilter.substr(start));
      break;
    }
    parts.push_back(aFilter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<TFileFilter> filters;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
  return filters;
}

std::string ApplyDefaultExtension(const std::string& aFileName, const std::string& aDefaultExt) {
  if (aFileName.empty() || aDefaultExt.empty()) return aFileName;
  g_autofree char* base = g_path_get_basename(aFileName.c_str());
  std::string b = base;
  auto dot = b.rfind('.');
  // A leading dot is no extension, so ".profile" with "txt" becomes ".profile.txt", while "a.b"
  // stays.
  if (dot != std::string::npos && dot > 0 && dot + 1 < b.size()) return aFileName;
  if (!b.empty() && b.back() == '.') return aFileName + aDefaultExt;
  return aFileName + "." + aDefaultExt;
}

void TFileDialog::Execute(std::function<void(bool)> aDone) {
  TFileDialogRequest request;
  request.Save = FSave;
  request.Filters = ParseFileFilter(Filter);
  request.FileName = FileName;
  if (SuggestName) {
    const std::string name = SuggestName();
    if (!name.empty()) {
      g_autofree char* folder = g_path_get_dirname(FileName.c_str());
      g_autofree char* inFolder = g_build_filename(folder, name.c_str(), nullptr);
      // With "/home/u/a.txt" kept and "b.txt" suggested, this gives "/home/u/b.txt"; without an
      // absolute path the bare name goes in.
      request.FileName = !FileName.empty() && g_path_is_absolute(FileName.c_str()) ? inFolder : name;
    }
  }
  request.FilterIndex = FilterIndex;
  // The callback uses this, so the dialog object must outlive the answer.
  FServices.RunFileDialog(request, [this, aDone = std::move(aDone)](std::optional<TFileDialogAnswer> answer) {
    if (!answer) {
      aDone(false);
      return;
    }
    FileName = FSave ? ApplyDefaultExtension(answer->FileName, DefaultExt) : answer->FileName;
    FilterIndex = answer->FilterIndex;
    aDone(true);
  });
}
