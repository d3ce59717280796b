// The toolkit services a handler needs: message box, file dialogs, input box and
// debug output. GTK 4 has no blocking dialog run, so every dialog answers through
// a callback that runs after the user closed it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TFileFilter {
  std::string Description;
  std::string Pattern;
};

// "desc|pattern|desc|pattern" into pairs; a trailing odd part is dropped.
std::vector<TFileFilter> ParseFileFilter(const std::string& aFilter);

struct TFileDialogRequest {
  bool Save = true;
  std::vector<TFileFilter> Filters;
  std::string FileName;   // pre-filled full path or name
  int FilterIndex = 1;    // 1-based
};

struct TFileDialogAnswer {
  std::string FileName;   // full path as the user chose it
  int FilterIndex = 1;    // 1-based index of the filter selected at acceptance
};

class TToolkitServices {
 public:
  virtual ~TToolkitServices() = default;
  // Modal information box with one OK button; aDone runs once it is closed.
  virtual void ShowMessage(const std::string& aText, std::function<void()> aDone = {}) = 0;
  // Modal file dialog; nullopt when the user cancelled.
  virtual void RunFileDialog(const TFileDialogRequest& aRequest,
                             std::function<void(std::optional<TFileDialogAnswer>)> aDone) = 0;
  // Modal input box with OK and Cancel; nullopt when cancelled or closed.
  virtual void InputQuery(const std::string& aCaption, const std::string& aPrompt,
                          const std::string& aDefault,
                          std::function<void(std::optional<std::string>)> aDone) = 0;
  // A line for the developer, never for the user (GLib debug log, domain "Quillet").
  virtual void OutputDebugString(const std::string& aLine) = 0;
};

// The dialogs' shared state: the filter, default extension, file name and
// filter index carry over from one command to the next.
class TFileDialog {
 public:
  TFileDialog(TToolkitServices& aServices, bool aSave) : FServices(aServices), FSave(aSave) {}
  std::string Filter;
  std::string DefaultExt;
  std::string FileName;
  int FilterIndex = 1;
  // Set for a dialog that offers a name of its own each time: the name it
  // gives (empty: none) stands in the folder of the last accepted file.
  std::function<std::string()> SuggestName;
  // Shows the dialog; aDone(true) after acceptance, with FileName and
  // FilterIndex updated; aDone(false) after cancel, with both unchanged.
  void Execute(std::function<void(bool)> aDone);

 private:
  TToolkitServices& FServices;
  bool FSave;
};
using TSaveDialog = TFileDialog;
using TOpenDialog = TFileDialog;

// Appends "." + aDefaultExt when the base name of aFileName has no extension,
// as a save dialog with a default extension does.
std::string ApplyDefaultExtension(const std::string& aFileName, const std::string& aDefaultExt);
